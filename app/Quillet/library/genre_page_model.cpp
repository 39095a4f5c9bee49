/*
 * Fills the album grid of one genre from a single request, which refresh() builds with query() and
 * whose reply replaces all rows at once.
 */
#include "app/Quillet/library/genre_page_model.hpp"

#include <utility>
#include <vector>

namespace quillet::app {

GenrePageModel::GenrePageModel(LibraryActions& actions, QString name, QObject* parent)
    : QObject(parent), actions_(actions), name_(std::move(name)), albums_(actions) {}

kit::ListQuery GenrePageModel::query(const QString& name) {
    kit::ListQuery query;
    query.genres = {name.toStdString()};
    query.limit = limit;
    query.sort = "artist";
    return query;
}

void GenrePageModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    // This check alone notes the version, before the reply is known, so a failed load is not
    // repeated until the version changes.
    if (!version_.changesTo(version)) return;
    actions_.server().albums(query(name_),
                             loads_.track<kit::schemas::AlbumPage>([this](auto result) {
                                 // Without a result an empty list is set, which removes the albums
                                 // of an earlier load.
                                 albums_.setAlbums(result ? std::move(result->items)
                                                          : std::vector<kit::schemas::Album>());
                             }));
}

}  // namespace quillet::app
