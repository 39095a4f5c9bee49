#pragma once

#include <QVariantMap>

class QQuickItem;

// Test support: an item as assistive technology finds it, through Qt's accessibility interfaces
// (what the platform's bridge hands to a screen reader). Main thread only.
namespace quillet::app::testing {

// {"role": "link", "button", "list item" or the QAccessible::Role number, "name": the name,
// "focused": whether it has the focus}; empty when the item has no accessible interface.
QVariantMap accessibleOf(QQuickItem* item);

// Does the item's press action as a screen reader does; false when it has none.
bool pressThroughAccessibility(QQuickItem* item);

}  // namespace quillet::app::testing
