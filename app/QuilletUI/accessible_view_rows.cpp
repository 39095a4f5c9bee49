/*
 * Maps the items of a Qt Quick view to model rows and answers for a row that has no item.
 * viewRowOf climbs from an item to its delegate, reads the index and checks it against
 * viewRowCount; inRowOrder sorts by the result. The functions read the view afresh on each call,
 * while OutOfViewRow keeps a guarded pointer to its view and the position last given to place().
 */
#include "app/QuilletUI/accessible_view_rows.hpp"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include <QQmlContext>
#include <QQmlEngine>

namespace quillet::ui {

bool isAccessibleRowView(const QQuickItem& item, QAccessible::Role role) {
    return (role == QAccessible::Table || role == QAccessible::List) &&
           item.inherits("QQuickItemView");
}

int viewRowCount(const QQuickItem& view) {
    return std::max(0, view.property("count").toInt());
}

// A `columnCount` below 1 counts as 1, so a view always has a column.
int viewColumnCount(const QQuickItem& view) {
    const QVariant columns = view.property("columnCount");
    return columns.isValid() ? std::max(1, columns.toInt()) : 1;
}

int viewRowOf(const QQuickItem& view, const QQuickItem& part) {
    const auto* content = view.property("contentItem").value<QQuickItem*>();
    const QQuickItem* delegate = &part;
    // Stops at the direct child of the content item, which is the delegate; a part outside the
    // content item runs out of parents and ends as null.
    while (delegate != nullptr && delegate->parentItem() != content)
        delegate = delegate->parentItem();
    // Without a content item the loop stops at the topmost parent, which is no delegate, so
    // `content` needs its own test.
    if (delegate == nullptr || content == nullptr || !delegate->isVisible()) return -1;
    // A delegate with required properties holds its index itself; an older one has it from its
    // context.
    QVariant index = delegate->property("index");
    if (!index.isValid())
        if (const QQmlContext* context = qmlContext(delegate))
            index = context->contextProperty(QStringLiteral("index"));
    bool isNumber = false;
    const int row = index.toInt(&isNumber);
    // With a count of 10, index 9 is kept, while 10, -1 or a value that is not a number gives -1.
    return isNumber && row >= 0 && row < viewRowCount(view) ? row : -1;
}

QList<QQuickItem*> inRowOrder(const QQuickItem& view, QList<QQuickItem*> children) {
    // Each child's row looked up once, rather than at every comparison of the sort.
    std::vector<std::pair<int, QQuickItem*>> rows;
    rows.reserve(std::size_t(children.size()));
    for (QQuickItem* child : children) {
        const int row = viewRowOf(view, *child);
        // Rows 4, -1, 2 become 4, the largest int, 2 and sort to 2, 4, -1; the stable sort keeps
        // children without a row in their given order.
        rows.emplace_back(row < 0 ? std::numeric_limits<int>::max() : row, child);
    }
    std::ranges::stable_sort(rows, {}, &std::pair<int, QQuickItem*>::first);
    for (qsizetype i = 0; i < children.size(); ++i)
        children[i] = rows[std::size_t(i)].second;
    return children;
}

QWindow* OutOfViewRow::window() const {
    return view_ != nullptr ? view_->window() : nullptr;
}

QAccessibleInterface* OutOfViewRow::parent() const {
    return view_ != nullptr ? QAccessible::queryAccessibleInterface(view_.data()) : nullptr;
}

// Follows the view's current role; once the view is gone there is no parent and the answer is
// ListItem.
QAccessible::Role OutOfViewRow::role() const {
    const QAccessibleInterface* view = parent();
    return view != nullptr && view->role() == QAccessible::Table ? QAccessible::Row
                                                                 : QAccessible::ListItem;
}

QAccessible::State OutOfViewRow::state() const {
    QAccessible::State state;
    state.invisible = true;
    state.offscreen = true;
    return state;
}

void* OutOfViewRow::interface_cast(QAccessible::InterfaceType type) {
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
}

}  // namespace quillet::ui
