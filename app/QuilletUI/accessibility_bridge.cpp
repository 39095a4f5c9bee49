#include "app/QuilletUI/accessibility_bridge.hpp"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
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

// Clicks `control` as the Space key does (nothing when it is disabled or hidden).
void click(QQuickItem& control) {
    if (!control.isEnabled() || !control.isVisible()) return;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&control, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&control, &up);
}

// The accessible object of a button: Qt Quick's own, with the press action (and the toggle action
// of a checkable button) clicking the button, and the disabled state of a disabled button. Qt's
// object lists "Press" for most roles of a button already; a handler on Qt's Accessible attached
// object would make it list the action a second time, so the click is added here instead, each
// action listed once.
class ClickingButton : public QAccessibleInterface, public QAccessibleActionInterface {
  public:
    ClickingButton(QQuickItem& button, QAccessibleInterface& qtOwn)
        : button_(&button), qtOwnId_(QAccessible::uniqueId(&qtOwn)) {}
    ~ClickingButton() override {
        // Qt's object lies in the cache too, under its own id. At the process's end the cache
        // deletes every object itself, in any order.
        if (!QCoreApplication::closingDown()) QAccessible::deleteAccessibleInterface(qtOwnId_);
    }
    ClickingButton(const ClickingButton&) = delete;
    ClickingButton& operator=(const ClickingButton&) = delete;

    bool isValid() const override { return own() != nullptr && own()->isValid(); }
    QObject* object() const override { return button_; }
    QWindow* window() const override { return own() != nullptr ? own()->window() : nullptr; }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        return own() != nullptr ? own()->relations(match)
                                : QList<QPair<QAccessibleInterface*, QAccessible::Relation>>();
    }
    QAccessibleInterface* focusChild() const override {
        return own() != nullptr ? own()->focusChild() : nullptr;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        return own() != nullptr ? own()->childAt(x, y) : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return own() != nullptr ? own()->parent() : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        return own() != nullptr ? own()->child(index) : nullptr;
    }
    int childCount() const override { return own() != nullptr ? own()->childCount() : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return own() != nullptr ? own()->indexOfChild(child) : -1;
    }
    QString text(QAccessible::Text t) const override {
        return own() != nullptr ? own()->text(t) : QString();
    }
    void setText(QAccessible::Text t, const QString& text) override {
        if (own() != nullptr) own()->setText(t, text);
    }
    QRect rect() const override { return own() != nullptr ? own()->rect() : QRect(); }
    QAccessible::Role role() const override {
        return own() != nullptr ? own()->role() : QAccessible::NoRole;
    }
    // Qt's object does not say when the button is disabled; a screen reader would announce it
    // as one that works.
    QAccessible::State state() const override {
        QAccessible::State state;
        if (own() == nullptr) {
            state.invalid = true;
            return state;
        }
        state = own()->state();
        if (button_ != nullptr && !button_->isEnabled()) state.disabled = true;
        return state;
    }
    QColor foregroundColor() const override {
        return own() != nullptr ? own()->foregroundColor() : QColor();
    }
    QColor backgroundColor() const override {
        return own() != nullptr ? own()->backgroundColor() : QColor();
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return own() != nullptr ? own()->interface_cast(type) : nullptr;
    }

    QStringList actionNames() const override {
        QStringList names;
        if (QAccessibleActionInterface* actions = ownActions()) names = actions->actionNames();
        if (!names.contains(pressAction())) names.prepend(pressAction());
        if (checkable() && !names.contains(toggleAction())) names.prepend(toggleAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name == pressAction() || (name == toggleAction() && checkable())) {
            if (button_ != nullptr) click(*button_);
        } else if (QAccessibleActionInterface* actions = ownActions()) {
            actions->doAction(name);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        QAccessibleActionInterface* actions = ownActions();
        return actions != nullptr ? actions->keyBindingsForAction(name) : QStringList();
    }

  private:
    // Qt's object, looked up by its id: gone once the cache has deleted it.
    QAccessibleInterface* own() const { return QAccessible::accessibleInterface(qtOwnId_); }
    QAccessibleActionInterface* ownActions() const {
        return own() != nullptr ? own()->actionInterface() : nullptr;
    }
    bool checkable() const { return button_ != nullptr && button_->property("checkable").toBool(); }

    QPointer<QQuickItem> button_;
    QAccessible::Id qtOwnId_;
};

// Makes the accessible objects of buttons (of Qt Quick Controls, which inherit its abstract
// button) and leaves every other object to Qt Quick's own factory. Asked once for each class of
// the object, from the most derived one up.
QAccessibleInterface* onNewInterface(const QString& className, QObject* object) {
    if (className != QLatin1StringView(object->metaObject()->className()) ||
        !object->inherits("QQuickAbstractButton"))
        return nullptr;
    // Qt's own object for the button, made by the factories that come after this one.
    QAccessible::removeFactory(&onNewInterface);
    QAccessibleInterface* qtOwn = QAccessible::queryAccessibleInterface(object);
    QAccessible::installFactory(&onNewInterface);
    if (qtOwn == nullptr) return nullptr;
    return new ClickingButton(*static_cast<QQuickItem*>(object), *qtOwn);
}

}  // namespace

void extendAccessibilityBridge() {
    QAccessible::installFactory(&onNewInterface);
    if (QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(&onUpdate);
        previous != nullptr)
        QAccessible::installUpdateHandler(previous);
}

}  // namespace quillet::ui
