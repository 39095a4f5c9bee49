#pragma once

#include <QObject>
#include <QVariantMap>

// Test support: what assistive technology reads of an item, through Qt's accessibility interfaces
// (the ones its bridge to the desktop's accessibility bus reads): the item's role, name,
// description and states, and its accessible children; and its actions done as a screen reader
// does them. QmlTestSetup gives it to the test cases as the singleton `Accessibility`.
namespace quillet::ui::testing {

class AccessibilityProbe : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The accessible node of `object`: { role (the QAccessible::Role's name), name,
    // description, selected, selectable, focused, focusable, invisible, children: [nodes] };
    // an empty map when it has none.
    Q_INVOKABLE QVariantMap node(QObject* object) const;
    // Does the press action of `object`'s node; false when it has none.
    Q_INVOKABLE bool press(QObject* object) const;
};

}  // namespace quillet::ui::testing
