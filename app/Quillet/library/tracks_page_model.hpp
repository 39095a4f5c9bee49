#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/list_query.hpp"

namespace quillet::app {

// The tracks page: the library's tracks in artist order, narrowed by the focus filter, loaded
// 500 at a time as the table's last row comes into view, until the server's total is reached.
//
// `refresh` (the page shown, the library or the focus changed) starts again from the first page
// when the library version or the focus differ from those of the last start; a page still under
// way for the old ones is dropped when it answers. One page request at a time: while one runs,
// `loadMore` returns at once. A failed page changes nothing and is asked again at the next end of
// the table; a page left empty by a failed first page tries again when refreshed. Main thread
// only.
class TracksPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    Q_PROPERTY(quillet::app::TrackRowsModel* rows READ rows CONSTANT)
    Q_PROPERTY(qint64 total READ total NOTIFY totalChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingMoreChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY totalChanged)

  public:
    static constexpr std::int64_t pageSize = 500;

    explicit TracksPageModel(LibraryActions& actions, QObject* parent = nullptr);

    TrackRowsModel* rows() { return &rows_; }
    qint64 total() const { return total_; }
    bool loadingMore() const { return loadingMore_; }
    static QString title();
    // "1234 tracks".
    QString subtitle() const;

    Q_INVOKABLE void refresh();
    // Asks for the next page, unless one is under way or every track is here.
    Q_INVOKABLE void loadMore();

  signals:
    void totalChanged();
    void loadingMoreChanged();

  private:
    void setTotal(qint64 total);
    void setLoadingMore(bool loading);

    LibraryActions& actions_;
    TrackRowsModel rows_;
    qint64 total_ = 0;
    bool loadingMore_ = false;
    LoadedKey<LoadKey> key_;  // the tracks page has no sort choice
    kit::LatestRequest pages_;
};

}  // namespace quillet::app
