#include <gtest/gtest.h>

#include <QGuiApplication>

// The mini player's C++ tests: a Qt event loop on the main thread, windows off screen.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
