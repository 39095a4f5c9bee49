/*
 * Keeps rows of values and tells the views about changes, by a full reset or row by row. A role's
 * position in `roles_` is both its column in a row and its offset from Qt::UserRole, which
 * roleNames adds and data takes off again.
 */
#include "app/QuilletUI/row_list_model.hpp"

#include <utility>

namespace quillet::ui {

RowListModel::RowListModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles)) {}

void RowListModel::setRows(QList<QVariantList> rows) {
    const bool countChanges = rows.size() != rows_.size();
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    // Sent after the reset ends, so a handler that reads `count` gets the new number.
    if (countChanges) emit countChanged();
}

void RowListModel::updateRows(QList<QVariantList> rows) {
    if (rows.size() != rows_.size()) {
        setRows(std::move(rows));
        return;
    }
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (rows[row] == rows_[row]) continue;
        rows_[row] = std::move(rows[row]);
        emit dataChanged(index(int(row)), index(int(row)));
    }
}

QVariant RowListModel::value(int row, const QByteArray& role) const {
    const qsizetype column = roles_.indexOf(role);
    if (row < 0 || row >= rows_.size() || column < 0) return {};
    return rows_[row].value(column);
}

int RowListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // A role number outside the list gives an empty name, which matches no named role, so the
    // answer is an invalid value.
    return value(index.row(), roles_.value(role - Qt::UserRole));
}

QHash<int, QByteArray> RowListModel::roleNames() const {
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < roles_.size(); ++i)
        names.insert(Qt::UserRole + int(i), roles_[i]);
    return names;
}

}  // namespace quillet::ui
