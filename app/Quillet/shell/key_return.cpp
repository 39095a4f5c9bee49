#include "app/Quillet/shell/key_return.hpp"

#include <QQuickWindow>

#include "app/QuilletUI/style/focus_reason.hpp"

namespace quillet::app {

namespace {

bool shown(const QQuickItem& item) {
    return item.window() != nullptr && item.isVisible() && item.isEnabled();
}

}  // namespace

void KeyReturn::remember(QQuickItem* item, int reason) {
    if (reason < 0) {
        const QVariant own = item != nullptr ? item->property("focusReason") : QVariant();
        reason = own.isValid() ? own.toInt() : Qt::OtherFocusReason;
    }
    Remembered remembered{.chain = {}, .reason = Qt::FocusReason(reason)};
    for (QQuickItem* up = item; up != nullptr; up = up->parentItem())
        remembered.chain.emplace_back(up);
    remembered_.push_back(std::move(remembered));
    emit countChanged();
}

QQuickItem* KeyReturn::takerOf(const std::vector<QPointer<QQuickItem>>& chain) {
    if (chain.empty()) return nullptr;
    if (chain.front() != nullptr && shown(*chain.front())) return chain.front();
    // The control is gone or hidden: the nearest holder that takes the keys itself (a list, a
    // grid, a focus scope) rather than through a row made anew. The window's root item holds
    // everything: it stands in for nothing.
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QQuickItem* holder = chain[i];
        if (holder == nullptr || !shown(*holder) || holder == holder->window()->contentItem())
            continue;
        if (holder->activeFocusOnTab() || holder->isFocusScope()) return holder;
    }
    return nullptr;
}

bool KeyReturn::giveBack() {
    if (remembered_.empty()) return false;
    const Remembered remembered = std::move(remembered_.back());
    remembered_.pop_back();
    emit countChanged();
    QQuickItem* taker = takerOf(remembered.chain);
    if (taker == nullptr) return false;
    taker->forceActiveFocus(ui::focusReasonGivenBack(remembered.reason));
    return true;
}

void KeyReturn::forget() {
    if (remembered_.empty()) return;
    remembered_.pop_back();
    emit countChanged();
}

void KeyReturn::clear() {
    if (remembered_.empty()) return;
    remembered_.clear();
    emit countChanged();
}

}  // namespace quillet::app
