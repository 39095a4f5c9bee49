#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/Quillet/library/album_list_model.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/list_query.hpp"

namespace quillet::app {

// The page of one genre: its albums in artist order, the first 1000 only, in the album grid.
// The genre's name is the only filter (the focus does not apply). `refresh` (when shown and when
// the library version changed) reloads when the version differs from that of the last load; a
// failed load empties the grid. A newer load supersedes the one under way. Main thread only.
class GenrePageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window for a genre route")

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(quillet::app::AlbumListModel* albums READ albums CONSTANT)

  public:
    static constexpr std::int64_t limit = 1000;

    GenrePageModel(LibraryActions& actions, QString name, QObject* parent = nullptr);

    const QString& name() const { return name_; }
    AlbumListModel* albums() { return &albums_; }

    Q_INVOKABLE void refresh();

    // The one request of the page: the name as the only genre, artist order, ascending.
    static kit::ListQuery query(const QString& name);

  private:
    LibraryActions& actions_;
    QString name_;
    AlbumListModel albums_;
    LoadedKey<qint64> version_;
    kit::LatestRequest loads_;
};

}  // namespace quillet::app
