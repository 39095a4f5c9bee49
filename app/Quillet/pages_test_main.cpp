#include <gtest/gtest.h>

#include <QCoreApplication>

// The pages' view models talk to a local stub server: they need a Qt event loop on the main
// thread and no display.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
