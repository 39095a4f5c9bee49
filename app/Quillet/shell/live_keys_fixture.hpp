#pragma once

#include <functional>
#include <string>

#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

// Test support: real keys pressed through the X server (xdotool), so that they come to the app as a
// person's keys do, and where they land. Needs an X server (xvfb-run) and a QGuiApplication on
// the xcb platform.
namespace quillet::app::testing {

class LiveApp;

// Presses `keys` (xdotool's names: "Tab", "shift+Tab", "Down", "Return", "space", ...) in
// `window`, made the active window first; waits until `done` holds.
bool press(QQuickWindow& window, const QString& keys, const std::function<bool()>& done);
// The item that has the keys in `window`.
QQuickItem* focused(QQuickWindow& window);
// What has the keys, by object name ("" for none).
std::string focusName(QQuickWindow& window);
// Presses `keys` and waits until the focus has moved.
bool pressMovingFocus(QQuickWindow& window, const QString& keys);
// The item named `name` that holds `item` (or is it); none when there is none.
QQuickItem* within(QQuickItem* item, const QString& name);
// Presses Tab until the focus is within the item named `name`; false when it does not come there
// within a round of the window.
bool tabTo(QQuickWindow& window, const QString& name);
// Presses Down in the open menu of `window` until the entry `text` has the keys (none when it has
// them already).
bool downTo(QQuickWindow& window, const QString& text);
// Clicks into the main window's search field: where the keys start.
bool startAtTheSearchField(LiveApp& app);
// The album of the card that has the keys; 0 when no card has them.
qint64 focusedCard(QQuickWindow& window);

}  // namespace quillet::app::testing
