#include "app/QuilletUI/accessible_item.hpp"

#include <QCoreApplication>
#include <QKeyEvent>
// Qt Quick's accessible object of an item, which the app's extends (Debian's
// qt6-declarative-private-dev).
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

#include "app/QuilletUI/accessible_view_rows.hpp"

namespace quillet::ui {

namespace {

// Clicks `control` as the Space key does (nothing when it is disabled or hidden).
void click(QQuickItem& control) {
    if (!control.isEnabled() || !control.isVisible()) return;
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&control, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(&control, &up);
}

// Qt Quick's accessible object, and:
// - a button of Qt Quick Controls is clicked by its press action (and its toggle action when it
//   is checkable), each listed once, and is said to be disabled while it is; one with a property
//   `expanded` (a disclosure) is expandable, and expanded or collapsed as that property says;
// - an object's own actions come before "SetFocus", which Qt lists first for a focusable item
//   whose press action comes from QML: a reader that does the first action would only focus it;
// - a list or grid view whose role is a table or a list is a table for assistive technology (its
//   model's row count, its column count), its children in the order of their rows, and each
//   of its children a cell of it that tells its row.
class AccessibleItem final : public QAccessibleQuickItem,
                             public QAccessibleTableInterface,
                             public QAccessibleTableCellInterface {
  public:
    explicit AccessibleItem(QQuickItem& item) : QAccessibleQuickItem(&item) {}
    ~AccessibleItem() override {
        // At the process's end the cache deletes every object itself, in any order.
        if (outOfViewRow_ != 0 && !QCoreApplication::closingDown())
            QAccessible::deleteAccessibleInterface(outOfViewRow_);
    }
    AccessibleItem(const AccessibleItem&) = delete;
    AccessibleItem& operator=(const AccessibleItem&) = delete;

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!isButton()) return state;
        if (!item()->isEnabled()) state.disabled = true;
        if (const QVariant expanded = item()->property("expanded");
            expanded.typeId() == QMetaType::Bool) {
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !expanded.toBool();
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleQuickItem::actionNames();
        if (isButton()) {
            if (!names.contains(pressAction())) names.prepend(pressAction());
            if (checkable() && !names.contains(toggleAction())) names.prepend(toggleAction());
        }
        if (names.removeAll(setFocusAction()) > 0) names.append(setFocusAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (isButton() && (name == pressAction() || (name == toggleAction() && checkable())))
            click(*item());
        else
            QAccessibleQuickItem::doAction(name);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface && isView())
            return static_cast<QAccessibleTableInterface*>(this);
        if (type == QAccessible::TableCellInterface && view() != nullptr)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return QAccessibleQuickItem::interface_cast(type);
    }

    int childCount() const override {
        return isView() ? int(rows().size()) : QAccessibleQuickItem::childCount();
    }
    QAccessibleInterface* child(int index) const override {
        if (!isView()) return QAccessibleQuickItem::child(index);
        const QList<QQuickItem*> children = rows();
        return index >= 0 && index < children.size()
                   ? QAccessible::queryAccessibleInterface(children[index])
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!isView()) return QAccessibleQuickItem::indexOfChild(child);
        return child != nullptr ? int(rows().indexOf(qobject_cast<QQuickItem*>(child->object())))
                                : -1;
    }

    // The view as a table.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        for (QQuickItem* child : rows())
            if (viewRowOf(*item(), *child) == row)
                return QAccessible::queryAccessibleInterface(child);
        auto* outOfView =
            static_cast<OutOfViewRow*>(QAccessible::accessibleInterface(outOfViewRow_));
        if (outOfView == nullptr) {
            outOfView = new OutOfViewRow(*item());
            outOfViewRow_ = QAccessible::registerAccessibleInterface(outOfView);
        }
        outOfView->place(row, column);
        return outOfView;
    }
    int selectedCellCount() const override { return int(selectedCells().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> selected;
        for (QQuickItem* child : rows())
            if (QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(child);
                cell != nullptr && cell->state().selected && viewRowOf(*item(), *child) >= 0)
                selected << cell;
        return selected;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return int(selectedRows().size()); }
    int columnCount() const override { return viewColumnCount(*item()); }
    int rowCount() const override { return viewRowCount(*item()); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> selected;
        for (QAccessibleInterface* cell : selectedCells())
            selected << cell->tableCellInterface()->rowIndex();
        std::ranges::sort(selected);
        return selected;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return selectedRows().contains(row); }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // A child of the view as a cell.
    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override {
        const QQuickItem* table = view();
        return table != nullptr ? viewRowOf(*table, *item()) : -1;
    }
    int columnExtent() const override {
        const QQuickItem* table = view();
        return table != nullptr ? viewColumnCount(*table) : 1;
    }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    bool isButton() const { return item()->inherits("QQuickAbstractButton"); }
    bool checkable() const { return isButton() && item()->property("checkable").toBool(); }
    bool isView() const { return isAccessibleRowView(*item(), role()); }
    // The view whose cell this is; none when the accessible parent is not such a view.
    QQuickItem* view() const {
        QAccessibleInterface* up = parent();
        return up != nullptr && up->tableInterface() != nullptr
                   ? qobject_cast<QQuickItem*>(up->object())
                   : nullptr;
    }
    // The view's children that show a row. A view keeps the delegates it has let go of for reuse
    // culled (not drawn, though visible) and holding the row they last showed: no rows of it.
    QList<QQuickItem*> rows() const {
        QList<QQuickItem*> shown = childItems();
        shown.removeIf([&](QQuickItem* child) {
            for (QQuickItem* up = child; up != nullptr && up != item(); up = up->parentItem())
                if (!up->isVisible() || QQuickItemPrivate::get(up)->culled) return true;
            return false;
        });
        return inRowOrder(*item(), std::move(shown));
    }

    mutable QAccessible::Id outOfViewRow_ = 0;
};

}  // namespace

QAccessibleInterface* makeAccessibleItem(QQuickItem& item) {
    if (!QQuickItemPrivate::get(&item)->isAccessible) return nullptr;
    return new AccessibleItem(item);
}

}  // namespace quillet::ui
