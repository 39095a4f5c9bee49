#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QQuickItem>

// The rows of a list or grid view of Qt Quick as assistive technology reads them: a view makes
// only the rows in view, so the view tells the count and each row its place in the model, as a
// desktop table does (its row and column counts, each row's index).
namespace quillet::ui {

// Whether `item` is such a view: a ListView or GridView whose accessible role is a table or a list.
bool isAccessibleRowView(const QQuickItem& item, QAccessible::Role role);
// The rows of `view`: its model's count.
int viewRowCount(const QQuickItem& view);
// The columns of `view`: its property `columnCount` where it has one, else 1.
int viewColumnCount(const QQuickItem& view);
// The model row that `part` shows: the index of the delegate of `view` that holds `part` (or is
// it); -1 for an item outside the delegates (the view's scroll bar) and for a delegate put aside
// for reuse.
int viewRowOf(const QQuickItem& view, const QQuickItem& part);
// The accessible items below `view` (its accessible children) in the order of their rows; the
// ones without a row last.
QList<QQuickItem*> inRowOrder(const QQuickItem& view, QList<QQuickItem*> children);

// What a view answers when asked for a row that is out of view (and so has no item): a row
// without a name or a place, marked invisible, that tells its position. Qt's bridge to the
// accessibility bus reads the place of the cell it gets without checking that there is one: a
// view must never answer with none. One per view, made when first asked, owned by Qt's
// accessibility cache; it tells the last position asked for. Main thread only.
class OutOfViewRow final : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    explicit OutOfViewRow(QQuickItem& view) : view_(&view) {}

    // Answers for `row` and `column` from now on.
    void place(int row, int column) {
        row_ = row;
        column_ = column;
    }

    bool isValid() const override { return view_ != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    QPointer<QQuickItem> view_;
    int row_ = -1;
    int column_ = -1;
};

}  // namespace quillet::ui
