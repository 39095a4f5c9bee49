/*
 * Loads one artist and spreads the reply over the page's own texts and its two list models.
 * `refresh` sends a request only for a new library version, and its reply, good or failed, ends in
 * `setDetail`, which is the one place that replaces the content and emits `changed`. The getters
 * derive their values from `detail_` at each call.
 */
#include "app/Quillet/library/artist_page_model.hpp"

#include <QCoreApplication>
#include <utility>

#include "app/Quillet/library/page_rows.hpp"

namespace quillet::app {

ArtistPageModel::ArtistPageModel(LibraryActions& actions, std::int64_t artistId, QObject* parent)
    : QObject(parent),
      actions_(actions),
      artistId_(artistId),
      albums_(actions),
      appearsOn_(actions),
      about_(actions.server(), artistId) {
    appearsOn_.setShowAlbum(true);
}

QString ArtistPageModel::title() const {
    return detail_ ? QString::fromStdString(detail_->artist.name) : QStringLiteral("Artist");
}

QString ArtistPageModel::portraitUrl() const {
    return detail_ ? artworkAddress(actions_.server(), detail_->artist.artwork, 300) : QString();
}

QString ArtistPageModel::counts() const {
    if (!detail_) return {};
    // The albums counted are those listed on the page, not the artist's album count.
    return QCoreApplication::translate("ArtistPage", "%1 albums \u00b7 %2 tracks")
        .arg(QString::number(detail_->albums.size()), QString::number(detail_->artist.trackCount));
}

void ArtistPageModel::refresh() {
    const qint64 version = actions_.libraryVersion();
    // The check also records the version before the outcome is known, so a second call at the same
    // version sends nothing, even while the first request is under way.
    if (!loadedVersion_.changesTo(version)) return;
    actions_.server().artist(
        artistId_, request_.track<kit::schemas::ArtistDetail>([this](auto result) {
            setDetail(result ? std::optional(std::move(*result)) : std::nullopt);
        }));
}

void ArtistPageModel::setDetail(std::optional<kit::schemas::ArtistDetail> detail) {
    // `detail_` and both lists are replaced before `changed` is emitted, so a listener never sees
    // the new name beside the old albums.
    detail_ = std::move(detail);
    albums_.setAlbums(detail_ ? detail_->albums : std::vector<kit::schemas::Album>());
    appearsOn_.setTracks(detail_ ? detail_->appearsOn : std::vector<kit::schemas::Track>());
    emit changed();
}

}  // namespace quillet::app
