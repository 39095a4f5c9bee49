/*
 * Looks up a Quick item's accessibility interface, then either describes it as a map or triggers
 * its press action. Both functions accept a null item and report it as an empty map or false.
 */
#include "app/Quillet/library/accessibility_probe_fixture.hpp"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QQuickItem>

namespace quillet::app::testing {

QVariantMap accessibleOf(QQuickItem* item) {
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (node == nullptr || !node->isValid()) return {};
    QVariant role;
    switch (node->role()) {
        case QAccessible::Link:
            role = QStringLiteral("link");
            break;
        case QAccessible::Button:
            role = QStringLiteral("button");
            break;
        case QAccessible::ListItem:
            role = QStringLiteral("list item");
            break;
        default:
            // Roles without a word here come back as an int, so a caller compares against the
            // enum's number.
            role = int(node->role());
    }
    // The focused state is a bit field; the comparison makes it a bool in the map.
    return {{QStringLiteral("role"), role},
            {QStringLiteral("name"), node->text(QAccessible::Name)},
            {QStringLiteral("focused"), node->state().focused != 0}};
}

bool pressThroughAccessibility(QQuickItem* item) {
    QAccessibleInterface* node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    QAccessibleActionInterface* actions = node ? node->actionInterface() : nullptr;
    // doAction returns nothing, so support for pressing has to be checked beforehand for the
    // result to mean anything.
    if (actions == nullptr ||
        !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

}  // namespace quillet::app::testing
