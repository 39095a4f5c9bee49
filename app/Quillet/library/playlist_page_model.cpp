/*
 * Holds the loaded state of one playlist for its page and sends the page's play, rename and delete
 * requests. `refresh` asks the server when its key has changed, and `show` stores the answer in
 * `detail_`, which the title, subtitle and play state are read from, and in `rows_`. Edits do not
 * touch `detail_` themselves: they raise the playlists' version, so that the next `refresh` finds
 * a new key and loads again.
 */
#include "app/Quillet/library/playlist_page_model.hpp"

#include <chrono>
#include <utility>

#include "app/Quillet/library/track_rows.hpp"
#include "app/QuilletKit/types/formatting.hpp"

namespace quillet::app {

PlaylistPageModel::PlaylistPageModel(LibraryActions& actions, std::int64_t playlistId,
                                     std::function<void(const SidebarItem&)> select,
                                     QObject* parent)
    : QObject(parent),
      actions_(actions),
      playlistId_(playlistId),
      select_(std::move(select)),
      rows_(actions) {
    connect(&rows_, &TrackRowsModel::playlistEdited, this,
            [this] { actions_.raisePlaylistsVersion(); });
}

// Changes the id alone: `detail_` and the rows stay those of the earlier playlist until a
// `refresh` has brought the new one.
void PlaylistPageModel::setPlaylistId(std::int64_t id) {
    if (id == playlistId_) return;
    playlistId_ = id;
    emit playlistIdChanged();
}

bool PlaylistPageModel::manual() const {
    return detail_ && detail_->playlist.kind == kit::schemas::PlaylistKind::manual;
}

QString PlaylistPageModel::title() const {
    return detail_ ? QString::fromStdString(detail_->playlist.name) : tr("Playlist");
}

QString PlaylistPageModel::subtitle() const {
    if (!detail_) return QString();
    const auto duration = std::chrono::milliseconds(detail_->playlist.durationMs);
    return tr("%1 tracks · %2")
        .arg(QString::number(detail_->playlist.trackCount),
             QString::fromStdString(kit::clock(duration)));
}

bool PlaylistPageModel::canPlay() const {
    return detail_ && !detail_->tracks.empty();
}

QString PlaylistPageModel::deleteTitle() const {
    const QString name = detail_ ? QString::fromStdString(detail_->playlist.name) : QString();
    return tr("Delete “%1”?").arg(name);
}

void PlaylistPageModel::setRenaming(bool renaming) {
    // An equal value emits nothing, so a two-way binding that writes the value back ends here; the
    // setters below do the same.
    if (renaming == renaming_) return;
    renaming_ = renaming;
    emit renamingChanged();
}

void PlaylistPageModel::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
}

void PlaylistPageModel::setConfirmDelete(bool open) {
    if (open == confirmDelete_) return;
    confirmDelete_ = open;
    emit confirmDeleteChanged();
}

void PlaylistPageModel::refresh() {
    // Adding the counters lets a raise of either one change the key: 3 + 4 gives 7, and after a
    // playlist edit 3 + 5 gives 8.
    const PlaylistKey key{playlistId_, actions_.libraryVersion() + actions_.playlistsVersion()};
    // The key is kept before the reply arrives, so further calls with the same key during the load
    // send no second request.
    if (!loadedKey_.changesTo(key)) return;
    actions_.server().playlist(
        key.id, loads_.track<kit::schemas::PlaylistDetail>(
                    [this](std::expected<kit::schemas::PlaylistDetail, kit::LinkError> result) {
                        show(result ? std::optional(std::move(*result)) : std::nullopt);
                    }));
}

void PlaylistPageModel::play() {
    if (!detail_) return;
    actions_.play(playableTracks(detail_->tracks), 0);
}

void PlaylistPageModel::startRename() {
    if (!detail_) return;
    // Set before the renaming state, so that whoever reacts to `renamingChanged` already reads the
    // playlist's current name, not text left from an earlier rename.
    setName(QString::fromStdString(detail_->playlist.name));
    setRenaming(true);
}

void PlaylistPageModel::rename() {
    setRenaming(false);
    // The callback captures the actions and not `this`, so it does not depend on the page still
    // existing when the reply comes.
    actions_.server().renamePlaylist(
        playlistId_, name_,
        [actions = &actions_](const std::expected<kit::schemas::PlaylistDetail, kit::LinkError>&) {
            actions->raisePlaylistsVersion();
        });
}

void PlaylistPageModel::deletePlaylist() {
    setConfirmDelete(false);
    // `select_` is copied into the callback for the same reason: selecting another page may end
    // this one while the callback still runs.
    actions_.server().deletePlaylist(playlistId_, [actions = &actions_, select = select_](
                                                      const std::expected<void, kit::LinkError>&) {
        select(SidebarItem::albums());
        actions->raisePlaylistsVersion();
    });
}

void PlaylistPageModel::show(std::optional<kit::schemas::PlaylistDetail> detail) {
    // Comes first because `manual` reads it; where `manual` is true a detail is present, which the
    // dereference below relies on.
    detail_ = std::move(detail);
    // Rows are removed from the playlist they show, which is not the page's playlist while
    // another one loads.
    rows_.setPlaylistId(manual() ? std::optional(detail_->playlist.id) : std::nullopt);
    // Without a detail the rows are emptied too. `changed` follows last, so its listeners find the
    // detail and the rows in agreement.
    rows_.setTracks(detail_ ? detail_->tracks : std::vector<kit::schemas::Track>{});
    emit changed();
}

}  // namespace quillet::app
