#include "app/QuilletUI/accessibility_bridge.hpp"

#include <QAccessible>
#include <QQuickItem>
// Whether an object's parent is deleting its children (Debian's qt6-base-private-dev).
#include <QtCore/private/qobject_p.h>

#include "app/QuilletUI/accessible_item.hpp"

namespace quillet::ui {

namespace {

// The dynamic property of an item that tells whether it had an area on screen when the bus last
// heard of it; absent before the first time.
constexpr char kHadArea[] = "_quilletAccessibleHadArea";

void onUpdate(QAccessibleEvent* event);

// Hands `event` to the platform's bridge, as Qt does when no handler is installed.
void toBridge(QAccessibleEvent* event) {
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&onUpdate);
}

// Drops the accessible object of `item` and makes a new one, telling the bus of both.
void reannounce(QQuickItem& item, QAccessibleInterface& old) {
    QAccessibleEvent gone(&item, QAccessible::ObjectDestroyed);
    toBridge(&gone);
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(&old));
    QAccessibleEvent made(&item, QAccessible::ObjectCreated);
    toBridge(&made);
}

void followArea(QQuickItem& item) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&item);
    if (node == nullptr) return;
    const bool hasArea = !node->rect().isEmpty();
    if (item.property(kHadArea).toBool() == hasArea) return;
    item.setProperty(kHadArea, hasArea);
    if (hasArea) reannounce(item, *node);
}

// Whether `object` goes with its parent's other children, its destructor running.
bool isGoing(const QObject& object) {
    const QObject* parent = object.parent();
    return parent != nullptr && QObjectPrivate::get(parent)->isDeletingChildren;
}

void onUpdate(QAccessibleEvent* event) {
    // An item that goes with its parent hides as it leaves it. Handed that event while a screen
    // reader listens for changes of state, Qt 6.4's bridge leaves the item's destructor to crash
    // (the window's menus, as the window goes): nothing of a going item is told to the bus.
    if (event->object() != nullptr && isGoing(*event->object())) return;
    switch (event->type()) {
        case QAccessible::ObjectShow:
        case QAccessible::ObjectHide:
        case QAccessible::LocationChanged:
            if (auto* item = qobject_cast<QQuickItem*>(event->object())) followArea(*item);
            break;
        default:
            break;
    }
    toBridge(event);
}

// Makes the accessible object of every item of Qt Quick that has one (the app's, which holds Qt
// Quick's own) and leaves every other object to Qt's factories. Asked for each class of the
// object from the most derived one up, it answers the first time, before Qt Quick's factory
// (which answers for the class QQuickItem).
QAccessibleInterface* onNewInterface(const QString&, QObject* object) {
    auto* item = qobject_cast<QQuickItem*>(object);
    return item != nullptr ? makeAccessibleItem(*item) : nullptr;
}

}  // namespace

void extendAccessibilityBridge() {
    QAccessible::installFactory(&onNewInterface);
    if (QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&onUpdate);
        previous != nullptr)
        QAccessible::installUpdateHandler(previous);
}

}  // namespace quillet::ui
