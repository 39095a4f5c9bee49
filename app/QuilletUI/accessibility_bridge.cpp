#include "app/QuilletUI/accessibility_bridge.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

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

void onUpdate(QAccessibleEvent* event) {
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

// Clicks its control when assistive technology asks for the press or the toggle action, as the
// Space key does.
class PressClicks : public QObject {
    Q_OBJECT

  public:
    explicit PressClicks(QQuickItem& control) : QObject(&control), control_(control) {}

  public slots:
    void press() {
        if (!control_.isEnabled() || !control_.isVisible()) return;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&control_, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QCoreApplication::sendEvent(&control_, &up);
    }

  private:
    QQuickItem& control_;
};

// Connects the press and toggle actions of `control`'s accessible attachment (Qt's Accessible
// attached object, a child of the control) to a click, once.
void pressClicks(QQuickItem& control) {
    if (control.findChild<PressClicks*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    for (QObject* child : control.children()) {
        if (child->inherits("QQuickAccessibleAttached")) {
            auto* clicks = new PressClicks(control);
            QObject::connect(child, SIGNAL(pressAction()), clicks, SLOT(press()));
            if (control.property("checkable").toBool())
                QObject::connect(child, SIGNAL(toggleAction()), clicks, SLOT(press()));
            return;
        }
    }
}

// Not a factory: it only sees each object that is about to get an accessible object, and leaves
// the making to Qt Quick's own factory.
QAccessibleInterface* onNewInterface(const QString& className, QObject* object) {
    // Asked once for each class of the object, from the most derived one up.
    if (className == QLatin1StringView(object->metaObject()->className()) &&
        object->inherits("QQuickAbstractButton"))
        pressClicks(*static_cast<QQuickItem*>(object));
    return nullptr;
}

}  // namespace

void extendAccessibilityBridge() {
    QAccessible::installFactory(&onNewInterface);
    if (QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&onUpdate);
        previous != nullptr)
        QAccessible::installUpdateHandler(previous);
}

}  // namespace quillet::ui

#include "accessibility_bridge.moc"
