#pragma once

namespace quillet::ui {

// What the app adds to Qt's bridge between its Qt Quick items and assistive technology, for every
// window of the process. Call once, on the main thread, before the first window shows.
//
// A control that appears later is met whole. A screen reader keeps what an accessible object
// offered when it first met it, and Qt's bridge to the accessibility bus offers an object's place
// on screen (its component interface) only while the object has an area. So a control that was
// hidden or not laid out yet when the reader first listed its parent (the player bar's heart
// before anything plays, a menu's entries before it opens) would stay without a place after it
// appears, and some readers keep it without the state "showing" too: their review skips it and
// nothing can find where to click. Whenever an item's area goes from none to some (it shows, or
// its layout gives it a size), its accessible object is therefore dropped and made again,
// announced to the bus as a child removed and a child added, which makes the reader fetch it
// afresh.
//
// Each item has one accessible object, made by the app from Qt Quick's own (makeAccessibleItem):
// Qt's accessibility cache holds one object for each item.
//
// The press action clicks a button. Qt offers "Press" (and "Toggle" for a checkable one) for every
// button, menu entry and other control of Qt Quick Controls but does nothing when assistive
// technology asks for it; here either clicks the control, as the Space key does (nothing when it
// is disabled or hidden), and each is listed once. Such a control therefore needs no press action
// of its own (one would run beside the click). Any other item that is a link or a button for
// assistive technology, which Qt lists with a press action of its kind, does its work in a function
// `accessiblePressAction()` (which Qt calls for that action) rather than in a handler of
// Accessible.onPressAction, which would list the action a second time. An object's own actions
// come before "SetFocus" (Qt puts that first for a row whose press action comes from QML).
//
// A disabled button is said to be disabled (Qt's own objects say nothing of it). A button with a
// property `expanded` (a disclosure) is expandable, and expanded or collapsed as it says.
//
// A ListView or GridView whose accessible role is a table or a list is a table for assistive
// technology, as a desktop table or list is: its row count is its model's count (not only the
// rows in view, the only ones it makes), its column count its property `columnCount` (1 without
// one), and each of its rows tells its index in the model. Its rows come in the order of their
// index.
void extendAccessibilityBridge();

}  // namespace quillet::ui
