#include "app/Quillet/player/window_level.hpp"

#include <QGuiApplication>

#include <QMouseEvent>
#include <QPointer>
#include <QQuickWindow>

namespace quillet::app {

WindowLevel::WindowLevel(QQuickItem* parent) : QQuickItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
}

void WindowLevel::setFloating(bool floating) {
    if (floating_ == floating) return;
    floating_ = floating;
    emit floatingChanged();
    scheduleApply();
}

void WindowLevel::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) scheduleApply();
}

void WindowLevel::mousePressEvent(QMouseEvent* event) {
    QQuickWindow* host = window();
    if (host == nullptr || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Where the window system cannot move windows for us, the press simply does nothing.
    host->startSystemMove();
    event->accept();
}

void WindowLevel::scheduleApply() {
    // The value of this moment, applied later: the updates queued meanwhile run in order.
    QMetaObject::invokeMethod(
        this,
        [item = QPointer<WindowLevel>(this), floating = floating_] {
            if (item == nullptr || item->window() == nullptr) return;
            QQuickWindow* host = item->window();
            if (host->flags().testFlag(Qt::WindowStaysOnTopHint) == floating) return;
            // Changing the flags of a shown window may map it anew, which drops its keyboard
            // focus: a window that had it, or that was shown for the app with no other window
            // active, asks for it again (its shortcuts answer only while it is active).
            const QWindow* active = QGuiApplication::focusWindow();
            const bool keepFocus = host->isVisible() && (active == nullptr || active == host);
            host->setFlag(Qt::WindowStaysOnTopHint, floating);
            if (keepFocus) host->requestActivate();
        },
        Qt::QueuedConnection);
}

}  // namespace quillet::app
