#include "app/QuilletUI/style/menu_keys.hpp"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>

#include "app/QuilletUI/style/focus_reason.hpp"

namespace quillet::ui {
namespace {

// The menu whose entries lie under `item` (the item of a popup, as laid out); none for another
// popup. A menu's entries know their menu; the popup item itself does not say whose it is.
QObject* menuShownIn(const QQuickItem& item) {
    for (QQuickItem* child : item.childItems()) {
        if (child->inherits("QQuickMenuItem")) return child->property("menu").value<QObject*>();
        if (QObject* menu = menuShownIn(*child)) return menu;
    }
    return nullptr;
}

// The item of the popup that holds `item` (or is it); none when no popup holds it.
QQuickItem* popupHolding(QQuickItem* item) {
    for (QQuickItem* up = item; up != nullptr; up = up->parentItem())
        if (up->inherits("QQuickPopupItem")) return up;
    return nullptr;
}

// The index of the first entry of `menu` that can be chosen; -1 when there is none.
int firstChoosable(QObject& menu) {
    const int count = menu.property("count").toInt();
    for (int index = 0; index < count; ++index) {
        QQuickItem* entry = nullptr;
        QMetaObject::invokeMethod(&menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry),
                                  Q_ARG(int, index));
        if (entry != nullptr && entry->inherits("QQuickMenuItem") && entry->isEnabled() &&
            entry->isVisible())
            return index;
    }
    return -1;
}

// Highlights the first entry of `menu` that can be chosen, when none is.
void highlightFirst(QObject& menu) {
    if (menu.property("currentIndex").toInt() >= 0) return;
    if (const int first = firstChoosable(menu); first >= 0) menu.setProperty("currentIndex", first);
}

// Whether a popup other than `popup` shows in its window (a sheet that an entry opened).
bool anotherPopupShows(const QQuickItem& popup) {
    const QQuickItem* overlay = popup.parentItem();
    if (overlay == nullptr) return false;
    return std::ranges::any_of(overlay->childItems(), [&](const QQuickItem* item) {
        return item != &popup && item->inherits("QQuickPopupItem") && item->isVisible();
    });
}

}  // namespace

bool MenuKeys::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            byKey_ = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::Wheel:
            byKey_ = false;
            break;
        case QEvent::FocusOut:
            if (!open_.empty() && qobject_cast<QQuickItem*>(watched) != nullptr)
                QMetaObject::invokeMethod(this, &MenuKeys::closed, Qt::QueuedConnection);
            break;
        case QEvent::FocusIn: {
            auto* item = qobject_cast<QQuickItem*>(watched);
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (item == nullptr || reason == Qt::ActiveWindowFocusReason) break;
            // A menu takes the keys as it opens (its own item, or the entry that it highlights).
            QQuickItem* popup = popupHolding(item);
            QObject* menu = popup != nullptr ? menuShownIn(*popup) : nullptr;
            if (menu != nullptr) {
                opened(*menu, *popup);
            } else {
                holder_ = item;
                holderReason_ = reason;
            }
            break;
        }
        default:
            break;
    }
    return false;
}

void MenuKeys::opened(QObject& menu, QQuickItem& popup) {
    if (std::ranges::none_of(open_, [&](const OpenMenu& m) { return m.menu == &menu; }))
        open_.push_back({&menu, &popup, holder_, holderReason_});
    if (!byKey_) return;
    highlightFirst(menu);
    // Entries made anew while it is open (a submenu whose playlists arrive): the first again.
    connect(&menu, SIGNAL(countChanged()), this, SLOT(entriesChanged()), Qt::UniqueConnection);
}

void MenuKeys::entriesChanged() {
    if (QObject* menu = sender(); menu != nullptr && menu->property("visible").toBool())
        highlightFirst(*menu);
}

void MenuKeys::closed() {
    for (auto it = open_.begin(); it != open_.end();) {
        // (A menu whose submenu has the keys is still open.)
        if (it->menu != nullptr && it->menu->property("opened").toBool()) {
            ++it;
            continue;
        }
        const OpenMenu menu = *it;
        it = open_.erase(it);
        if (menu.menu != nullptr)
            disconnect(menu.menu, SIGNAL(countChanged()), this, SLOT(entriesChanged()));
        QQuickItem* opener = menu.opener;
        if (opener == nullptr || opener->window() == nullptr || !opener->isVisible() ||
            !opener->isEnabled())
            continue;
        QQuickWindow* window = opener->window();
        QQuickItem* holder = window->activeFocusItem();
        if (holder != nullptr && holder != window->contentItem()) continue;
        if (menu.popup != nullptr && anotherPopupShows(*menu.popup)) continue;
        opener->forceActiveFocus(focusReasonGivenBack(menu.openerReason));
    }
}

void installMenuKeys(QCoreApplication& app) {
    if (app.findChild<MenuKeys*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    app.installEventFilter(new MenuKeys(&app));
}

}  // namespace quillet::ui
