/*
 * Turns accessible objects into plain maps that a test can compare, and triggers their press
 * action. Both entry points ask Qt for the object's accessible interface on each call, so a map is
 * a snapshot that later changes don't reach.
 */
#include "app/QuilletUI/accessibility_probe_fixture.hpp"

#include <QAccessible>
#include <QMetaEnum>
#include <QVariantList>

namespace quillet::ui::testing {
namespace {

QVariantMap describe(QAccessibleInterface* node) {
    if (node == nullptr || !node->isValid()) return {};
    const QAccessible::State state = node->state();
    QVariantList children;
    // Goes down the whole subtree; a null or invalid child still adds an empty map, so list
    // positions match child indexes.
    for (int i = 0; i < node->childCount(); ++i)
        children << describe(node->child(i));
    return {
        {"role", QString::fromLatin1(
                     QMetaEnum::fromType<QAccessible::Role>().valueToKey(int(node->role())))},
        {"name", node->text(QAccessible::Name)},
        {"description", node->text(QAccessible::Description)},
        {"selected", bool(state.selected)},
        {"selectable", bool(state.selectable)},
        {"focused", bool(state.focused)},
        {"focusable", bool(state.focusable)},
        {"invisible", bool(state.invisible)},
        {"children", children},
    };
}

}  // namespace

QVariantMap AccessibilityProbe::node(QObject* object) const {
    return describe(QAccessible::queryAccessibleInterface(object));
}

// True means the action was listed and asked for, not that it had an effect: AccessibleItem lists
// it for a disabled button too, whose click does nothing.
bool AccessibilityProbe::press(QObject* object) const {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(object);
    QAccessibleActionInterface* actions = node != nullptr ? node->actionInterface() : nullptr;
    if (actions == nullptr ||
        !actions->actionNames().contains(QAccessibleActionInterface::pressAction()))
        return false;
    actions->doAction(QAccessibleActionInterface::pressAction());
    return true;
}

}  // namespace quillet::ui::testing
