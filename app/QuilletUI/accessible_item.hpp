#pragma once

class QAccessibleInterface;
class QQuickItem;

namespace quillet::ui {

// The accessible object of an item of Qt Quick that Qt would make one for (an item with a role for
// assistive technology): Qt Quick's own, with what the app adds to it (see
// extendAccessibilityBridge). It is the item's only accessible object: Qt's accessibility cache
// keeps one object for each item, and the bridge of a debug build of Qt stops the program when a
// second one is put in for the same item. Null when Qt would make none. Main thread only.
QAccessibleInterface* makeAccessibleItem(QQuickItem& item);

}  // namespace quillet::ui
