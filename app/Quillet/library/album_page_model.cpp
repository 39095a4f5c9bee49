/*
 * Turns the server's reply for one album into the texts, rows and menu model its page binds to,
 * and sends the page's controls on to LibraryActions. A refresh asks for the album, setDetail
 * stores the reply, and then the similar albums are asked for. Both calls go through request_, so
 * a newer load also cuts off a similar-albums reply still on its way. The optional detail_ is the
 * shared state: while it is empty the getters return placeholders and the controls return early.
 */
#include "app/Quillet/library/album_page_model.hpp"

#include <QCoreApplication>
#include <QStringList>
#include <chrono>
#include <set>
#include <utility>

#include "app/Quillet/library/page_rows.hpp"
#include "app/Quillet/library/track_rows.hpp"
#include "app/QuilletKit/types/display.hpp"
#include "app/QuilletKit/types/formatting.hpp"

namespace quillet::app {

QString albumFacts(const kit::schemas::AlbumDetail& detail) {
    const auto& album = detail.album;
    QStringList parts;
    if (album.year) parts << QString::number(*album.year);
    if (album.label) parts << QString::fromStdString(*album.label);
    parts << QCoreApplication::translate("AlbumPage", "%1 tracks")
                 .arg(QString::number(album.trackCount));
    // The clock text drops part seconds and shows hours only when needed: 2700000 ms gives 45:00,
    // 59999 ms gives 0:59 and 3723000 ms gives 1:02:03.
    parts << QString::fromStdString(kit::clock(std::chrono::milliseconds(album.durationMs)));
    return parts.join(QStringLiteral(" \u00b7 "));
}

bool showsDiscHeaders(const std::vector<kit::schemas::Track>& tracks) {
    std::set<std::int64_t> discs;
    for (const auto& track : tracks)
        if (track.discNo) discs.insert(*track.discNo);
    // Tracks without a number add nothing to the set, so discs 2, none, none give one entry and no
    // headers, while 2, none, 1 give two entries and headers.
    return discs.size() >= 2;
}

AlbumPageModel::AlbumPageModel(LibraryActions& actions, std::int64_t albumId, QObject* parent)
    : QObject(parent),
      actions_(actions),
      albumId_(albumId),
      tracks_(actions),
      similar_(actions),
      credits_(actions.server(), albumId) {}

QString AlbumPageModel::title() const {
    return detail_ ? QString::fromStdString(detail_->album.title) : QStringLiteral("Album");
}

QString AlbumPageModel::artistName() const {
    return hasArtist() ? QString::fromStdString(detail_->album.artist->name) : QString();
}

qint64 AlbumPageModel::artistId() const {
    return hasArtist() ? detail_->album.artist->id : 0;
}

QString AlbumPageModel::coverUrl() const {
    return detail_ ? artworkAddress(actions_.server(), detail_->album.artwork, 600) : QString();
}

QString AlbumPageModel::backdropUrl() const {
    return detail_ ? artworkAddress(actions_.server(), detail_->album.artwork, 300) : QString();
}

QString AlbumPageModel::quality() const {
    return detail_ ? QString::fromStdString(kit::qualityText(detail_->album)) : QString();
}

bool AlbumPageModel::hiRes() const {
    return detail_ && kit::isHiRes(detail_->album);
}

void AlbumPageModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    // The version is noted when the request goes out, not when its reply arrives, so calling again
    // during a load sends nothing.
    if (!loadedVersion_.changesTo(version)) return;
    actions_.server().album(
        albumId_, request_.track<kit::schemas::AlbumDetail>([this](auto result) {
            // A failed call becomes an empty detail, and the similar albums are asked for either
            // way.
            setDetail(result ? std::optional(std::move(*result)) : std::nullopt);
            loadSimilar();
        }));
}

void AlbumPageModel::loadSimilar() {
    actions_.server().similarAlbums(
        albumId_, request_.track<std::vector<kit::schemas::Album>>([this](auto result) {
            setSimilar(result ? std::move(*result) : std::vector<kit::schemas::Album>());
        }));
}

void AlbumPageModel::setDetail(std::optional<kit::schemas::AlbumDetail> detail) {
    detail_ = std::move(detail);
    // The menu that may be open keeps its model until it closes.
    if (addToPlaylist_) addToPlaylist_->deleteLater();
    addToPlaylist_ = detail_ ? new AddToPlaylistModel(actions_, detail_->tracks, this) : nullptr;
    // showDisc() reads detail_, so this has to follow the move above. The signal comes last, so
    // that listeners find the rows and the menu model already replaced.
    tracks_.setShowDisc(showDisc());
    tracks_.setTracks(detail_ ? detail_->tracks : std::vector<kit::schemas::Track>());
    emit changed();
}

void AlbumPageModel::setSimilar(std::vector<kit::schemas::Album> similar) {
    similar_.setAlbums(std::move(similar));
    emit changed();
}

void AlbumPageModel::play() {
    if (detail_) actions_.play(playableTracks(detail_->tracks), 0);
}

void AlbumPageModel::shuffle() {
    if (!detail_) return;
    // Sent ahead of the play call. The list itself goes out in album order from index 0, which
    // leaves any reordering to the receiver.
    actions_.command(kit::zone_commands::SetShuffle{true});
    actions_.play(playableTracks(detail_->tracks), 0);
}

void AlbumPageModel::playNext() {
    if (detail_) actions_.enqueue(playableTracks(detail_->tracks), true);
}

void AlbumPageModel::addToQueue() {
    if (detail_) actions_.enqueue(playableTracks(detail_->tracks), false);
}

void AlbumPageModel::editTags() {
    if (!detail_) return;
    // Each new TagTarget carries an id of its own, so asking twice for the same album gives two
    // distinct requests.
    TagTarget target;
    target.tracks = detail_->tracks;
    actions_.setTagTarget(std::move(target));
}

void AlbumPageModel::findAlbumInfo() {
    if (!detail_) return;
    const auto& album = detail_->album;
    actions_.setAlbumInfoTarget(
        AlbumInfoTarget{album.id, QString::fromStdString(album.title), album.artwork.has_value()});
}

}  // namespace quillet::app
