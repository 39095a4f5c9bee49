/*
 * Builds the menu rows from the server's playlists and sends the add and create requests for the
 * held tracks. Rows exist from construction on; load replaces them when the playlists arrive.
 */
#include "app/Quillet/library/add_to_playlist_model.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <utility>

namespace quillet::app {

AddToPlaylistModel::AddToPlaylistModel(LibraryActions& actions,
                                       std::vector<kit::schemas::Track> tracks, QObject* parent)
    : QObject(parent), actions_(actions), tracks_(std::move(tracks)) {
    // An empty list still yields the new-playlist row, so the menu has an entry before load runs.
    show({});
}

QString AddToPlaylistModel::title() {
    return QCoreApplication::translate("Quillet", "Add to Playlist");
}

void AddToPlaylistModel::load() {
    // The flag is set on the first call and not cleared, so a failed load is not repeated by this
    // object.
    if (std::exchange(loadStarted_, true)) return;
    actions_.server().playlists(
        [self = QPointer(this)](
            std::expected<std::vector<kit::schemas::Playlist>, kit::LinkError> playlists) {
            // The guarded pointer is null once the menu's model is destroyed, and the late answer
            // is then dropped. An error becomes an empty list.
            if (self) self->show(playlists.value_or(std::vector<kit::schemas::Playlist>{}));
        });
}

void AddToPlaylistModel::add(qint64 playlistId) {
    // Captures the actions rather than this, because the answer may come after the model is gone.
    actions_.server().addToPlaylist(playlistId, trackIds(), [actions = &actions_](const auto&) {
        actions->raisePlaylistsVersion();
    });
}

void AddToPlaylistModel::newPlaylist() {
    const QString name = !tracks_.empty() && tracks_.front().album
                             ? QString::fromStdString(*tracks_.front().album)
                             : QCoreApplication::translate("Quillet", "New Playlist");
    actions_.server().createPlaylist(
        name, trackIds(), [actions = &actions_](const auto&) { actions->raisePlaylistsVersion(); });
}

// Rebuilds the rows from scratch. One manual playlist and one of another kind give three rows: the
// manual one, the separator and the new-playlist entry.
void AddToPlaylistModel::show(const std::vector<kit::schemas::Playlist>& playlists) {
    QList<QVariantList> rows;
    for (const auto& playlist : playlists) {
        if (playlist.kind != kit::schemas::PlaylistKind::manual) continue;
        // The values follow the role order given to entries_: kind, title, playlistId.
        rows << QVariantList{QStringLiteral("playlist"), QString::fromStdString(playlist.name),
                             QVariant::fromValue<qint64>(playlist.id)};
    }
    // The divider follows any loaded list, even one of the favourites playlist alone.
    if (!playlists.empty()) rows << QVariantList{QStringLiteral("separator"), QString(), {}};
    rows << QVariantList{QStringLiteral("newPlaylist"),
                         QCoreApplication::translate("Quillet", "New Playlist from Selection"),
                         {}};
    entries_.setRows(std::move(rows));
}

std::vector<std::int64_t> AddToPlaylistModel::trackIds() const {
    std::vector<std::int64_t> ids;
    ids.reserve(tracks_.size());
    for (const auto& track : tracks_)
        ids.push_back(track.id);
    return ids;
}

}  // namespace quillet::app
