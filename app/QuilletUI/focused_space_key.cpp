/*
 * Filters the events of the whole application and accepts the ShortcutOverride of a plain Space on
 * a button or combo box with visual focus. Qt then delivers the key to that control as an ordinary
 * key press instead of triggering a shortcut.
 */
#include "app/QuilletUI/focused_space_key.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace quillet::ui {

namespace {

class SpaceForTheFocusedControl : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) return false;
        // The classes are matched by name because their C++ headers are private to Qt. inherits()
        // also accepts types derived from them.
        if (!(watched->inherits("QQuickAbstractButton") || watched->inherits("QQuickComboBox")) ||
            !watched->property("visualFocus").toBool())
            return false;
        // Claimed here: the item itself would disclaim it.
        event->accept();
        // Returning true ends the delivery here, so the item cannot undo the acceptance.
        return true;
    }
};

}  // namespace

void letTheFocusedControlTakeSpace() {
    QCoreApplication* application = QCoreApplication::instance();
    // The application is the filter's parent and deletes it.
    application->installEventFilter(new SpaceForTheFocusedControl(application));
}

}  // namespace quillet::ui
