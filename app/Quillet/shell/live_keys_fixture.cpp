/*
 * Sends keys to a window through the X server and reads Qt's focus item to learn where they
 * landed. The walks by Tab and Down press one key, wait for the focus to change, then look again.
 * A press that moves nothing ends the walk with false.
 */
#include "app/Quillet/shell/live_keys_fixture.hpp"

#include <QProcess>

#include "app/Quillet/shell/live_app_fixture.hpp"
#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app::testing {

namespace {

// The window that has the X server's keyboard focus.
WId xFocus() {
    QProcess xdotool;
    xdotool.start("xdotool", {"getwindowfocus"});
    xdotool.waitForFinished();
    // Without output, as when xdotool cannot start, this is 0, which matches no window, so press()
    // keeps polling.
    return WId(xdotool.readAllStandardOutput().trimmed().toULongLong());
}

}  // namespace

bool press(QQuickWindow& window, const QString& keys, const std::function<bool()>& done) {
    window.requestActivate();
    // Active for Qt, and the window the X server sends the keys to (a window that closed a moment
    // ago may still hand it on).
    if (!waitUntil([&] { return window.isActive() && xFocus() == window.winId(); })) return false;
    if (QProcess::execute("xdotool", {"key", "--clearmodifiers", keys}) != 0) return false;
    return waitUntil(done);
}

QQuickItem* focused(QQuickWindow& window) {
    return window.activeFocusItem();
}

std::string focusName(QQuickWindow& window) {
    return focused(window) != nullptr ? focused(window)->objectName().toStdString() : "";
}

bool pressMovingFocus(QQuickWindow& window, const QString& keys) {
    // Only compared, never dereferenced, so the key may destroy this item.
    QQuickItem* before = focused(window);
    return press(window, keys, [&] { return focused(window) != before; });
}

QQuickItem* within(QQuickItem* item, const QString& name) {
    for (QQuickItem* up = item; up != nullptr; up = up->parentItem())
        if (up->objectName() == name) return up;
    return nullptr;
}

bool tabTo(QQuickWindow& window, const QString& name) {
    for (int stop = 0; stop < 40; ++stop) {
        // Pressed before the check, so an item that already has the focus is left first.
        if (!pressMovingFocus(window, "Tab")) return false;
        if (within(focused(window), name) != nullptr) return true;
    }
    return false;
}

bool downTo(QQuickWindow& window, const QString& text) {
    // Looks before each press: from the first entry, the third takes two presses. An entry more
    // than 15 presses away is not found.
    for (int stop = 0; stop < 16; ++stop) {
        if (focused(window) != nullptr && focused(window)->property("text").toString() == text)
            return true;
        if (!pressMovingFocus(window, "Down")) return false;
    }
    return false;
}

bool startAtTheSearchField(LiveApp& app) {
    const auto fields = app.visibleItems("searchField");
    if (fields.size() != 1u) return false;
    app.click(*fields[0]);
    return waitUntil([&] { return focused(app.window()) == fields[0]; });
}

qint64 focusedCard(QQuickWindow& window) {
    QQuickItem* button = within(focused(window), "cardButton");
    // The id is read from the button's parent item; a missing property also gives 0.
    return button != nullptr ? button->parentItem()->property("albumId").toLongLong() : 0;
}

}  // namespace quillet::app::testing
