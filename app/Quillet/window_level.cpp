#include "app/Quillet/window_level.hpp"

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
            host->setFlag(Qt::WindowStaysOnTopHint, floating);
        },
        Qt::QueuedConnection);
}

}  // namespace quillet::app
