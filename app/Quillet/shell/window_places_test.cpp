/*
 * Runs real windows against a settings file in a temporary folder. The first test stores a place,
 * reopens the file and expects a new window to take it over; the second feeds in absent,
 * off-screen and malformed entries and expects the window's own geometry to stay.
 */
#include "app/Quillet/shell/window_places.hpp"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QWindow>

#include "app/Quillet/shell/app_settings.hpp"

namespace quillet::app {
namespace {

TEST(WindowPlace, AWindowComesBackWhereItWasLeft) {
    QTemporaryDir dir;
    const QString file = dir.filePath("settings.json");
    {
        AppSettings settings(file);
        QWindow window;
        // The default is set before the WindowPlace is made, because its constructor applies the
        // stored geometry over it.
        window.setGeometry(10, 10, 640, 480);
        WindowPlace place(window, settings.store(), QStringLiteral("mainWindow"));
        window.show();
        window.setGeometry(40, 30, 900, 700);
        window.hide();  // closing the window stores its place
    }
    // A second settings object on the same file, so the geometry has to come from disk.
    AppSettings settings(file);
    QWindow window;
    window.setGeometry(10, 10, 640, 480);
    WindowPlace place(window, settings.store(), QStringLiteral("mainWindow"));
    EXPECT_EQ(window.geometry(), QRect(40, 30, 900, 700));

    // A window never shown stores nothing: its default place is not the user's.
    QWindow hidden;
    hidden.setGeometry(0, 0, 300, 200);
    WindowPlace hiddenPlace(hidden, settings.store(), QStringLiteral("hidden"));
    hiddenPlace.save();
    EXPECT_EQ(hiddenPlace.stored(), std::nullopt);

    // A window of fixed size takes only the place.
    QWindow fixed;
    fixed.setMinimumSize(QSize(520, 400));
    fixed.setMaximumSize(QSize(520, 400));
    fixed.setGeometry(0, 0, 520, 400);
    // Reuses the entry of 900 by 700 at (40, 30): the position is taken, the size stays 520 by
    // 400.
    WindowPlace fixedPlace(fixed, settings.store(), QStringLiteral("mainWindow"));
    EXPECT_EQ(fixed.geometry(), QRect(40, 30, 520, 400));
}

TEST(WindowPlace, NothingStoredOrOffEveryScreenKeepsTheDefault) {
    QTemporaryDir dir;
    AppSettings settings(dir.filePath("settings.json"));
    QWindow window;
    window.setGeometry(10, 10, 640, 480);
    {
        WindowPlace place(window, settings.store(), QStringLiteral("a"));
        EXPECT_EQ(place.stored(), std::nullopt);
        EXPECT_EQ(window.geometry(), QRect(10, 10, 640, 480));
    }
    // Far beyond any screen, so the entry is readable but not applied.
    settings.store().setValue("b/geometry", QVariantList{90000, 90000, 640, 480});
    WindowPlace far(window, settings.store(), QStringLiteral("b"));
    EXPECT_EQ(window.geometry(), QRect(10, 10, 640, 480));
    // Three values instead of four, so the entry is rejected by its length before "x" is
    // converted.
    settings.store().setValue("c/geometry", QVariantList{"x", 1, 2});
    WindowPlace broken(window, settings.store(), QStringLiteral("c"));
    EXPECT_EQ(broken.stored(), std::nullopt);
}

}  // namespace
}  // namespace quillet::app
