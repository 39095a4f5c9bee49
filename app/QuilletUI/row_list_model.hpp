#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QVariant>

namespace quillet::ui {

// A read-only list of rows for QML views: each row holds one value per role, in the order of the
// role names given at construction. The owner replaces all rows at once. Main thread only.
class RowListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    explicit RowListModel(QList<QByteArray> roles, QObject* parent = nullptr);

    // Each row must hold one value per role.
    void setRows(QList<QVariantList> rows);
    // Replaces the values of rows that stay the same rows (as many, in the same order): only the
    // rows whose values differ are reported changed, so a view keeps its delegates and where it
    // was scrolled to. With another number of rows it is `setRows`.
    void updateRows(QList<QVariantList> rows);

    int count() const { return int(rows_.size()); }
    // The value of `role` in `row`; an invalid value outside the list or for an unknown role.
    Q_INVOKABLE QVariant value(int row, const QByteArray& role) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    QList<QByteArray> roles_;
    QList<QVariantList> rows_;
};

}  // namespace quillet::ui
