/*
 * Fetches the whole artist list page by page and turns it into rows for the grid. `refresh` passes
 * `gatherPages` a function that requests one page and another that receives the gathered artists,
 * converts them and replaces the rows in one go.
 */
#include "app/Quillet/library/artists_page_model.hpp"

#include <utility>
#include <vector>

#include <QUrl>
#include <QVariantList>

#include "app/Quillet/library/paged_load.hpp"

namespace quillet::app {

ArtistsPageModel::ArtistsPageModel(LibraryActions& actions, QObject* parent)
    : QObject(parent), actions_(actions) {}

QString ArtistsPageModel::subtitle() const {
    return tr("%1 artists").arg(artists_.count());
}

void ArtistsPageModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    // A version that has already been asked for ends here, so repeated calls are cheap.
    if (!version_.changesTo(version)) return;
    kit::ListQuery query;
    query.limit = pageSize;
    gatherPages<kit::schemas::ArtistPage>(
        [this](const kit::ListQuery& page, kit::Completion<kit::schemas::ArtistPage> done) {
            actions_.server().artists(page, std::move(done));
        },
        loads_, std::move(query),
        [this](std::vector<kit::schemas::Artist> artists) {
            const kit::QuilletServer& server = actions_.server();
            QList<QVariantList> rows;
            rows.reserve(qsizetype(artists.size()));
            for (const kit::schemas::Artist& artist : artists) {
                std::optional<QString> key;
                if (artist.artwork) key = QString::fromStdString(*artist.artwork);
                // The values must follow the order of the roles given to `artists_`: id, name,
                // artwork address, count. A missing address becomes an empty `QUrl`, so that the
                // count keeps its place.
                rows.append({qint64(artist.id), QString::fromStdString(artist.name),
                             server.artworkURL(key, 300).value_or(QUrl()),
                             artist.albumCount >= 1 ? tr("%1 albums").arg(artist.albumCount)
                                                    : tr("%1 tracks").arg(artist.trackCount)});
            }
            // The rows go in before the signal, because `subtitle` reads their number when
            // listeners ask for it.
            artists_.setRows(std::move(rows));
            emit changed();
        });
}

}  // namespace quillet::app
