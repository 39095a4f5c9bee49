#pragma once

#include <QObject>
#include <QPointer>
#include <vector>

class QCoreApplication;
class QQuickItem;

namespace quillet::ui {

// The keys of every menu of the app, as desktop menus take them:
//
// A menu that a key opened (the menu key, Shift+F10, Space or Return on a menu button, Right on a
// submenu's entry) has its first entry that can be chosen highlighted, so that Return chooses it
// and Up and Down move from it; when its entries come later (a submenu that loads them), the first
// of those. Qt Quick's menus open with nothing highlighted, and Up does nothing until Down was
// pressed. A menu opened by the pointer stays as it is.
//
// A menu that closes gives the keys back to the control that had them when it opened, as it had
// them (from the keyboard, it shows its focus and takes Space again), unless they went elsewhere
// meanwhile (what was chosen opened a sheet, or moved them). Qt Quick leaves them with no control
// at all, so the next Tab starts again from the window's first control.
//
// It watches the input and the focus changes that reach the application, so it must be installed
// on the application (installMenuKeys). Main thread only.
class MenuKeys : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    // The entries of a menu that a key opened changed while it is open.
    void entriesChanged();

  private:
    struct OpenMenu {
        QPointer<QObject> menu;
        QPointer<QQuickItem> popup;
        QPointer<QQuickItem> opener;
        Qt::FocusReason openerReason;
    };

    void opened(QObject& menu, QQuickItem& popup);
    // Forgets the menus that closed, giving the keys back to their controls.
    void closed();

    // Whether the last input that could open a menu was a key rather than the pointer.
    bool byKey_ = false;
    // The item outside the menus that got the keys last, and why: the control that opens a menu,
    // when the menu takes them.
    QPointer<QQuickItem> holder_;
    Qt::FocusReason holderReason_ = Qt::OtherFocusReason;
    std::vector<OpenMenu> open_;
};

// Gives every menu of `app` the keys above; installs it once, however often it is called.
void installMenuKeys(QCoreApplication& app);

}  // namespace quillet::ui
