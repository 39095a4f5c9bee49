/*
 * Passes track updates to the MPRIS service and fetches the picture that goes with them. An update
 * is published at once, with the kept picture if the artwork URL is unchanged, and a download
 * starts only for a new URL or track. When the picture arrives it is stored as a file and added to
 * the metadata already published.
 */
#include "app/QuilletUI/now_playing_center.hpp"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QProcessEnvironment>
#include <QtDebug>

#include "app/QuilletUI/artwork_files.hpp"
#include "app/QuilletUI/mpris_metadata.hpp"
#include "app/QuilletUI/mpris_service.hpp"

namespace quillet::ui {

// The callbacks look up onCommand and onRaise when they run, so the owner may set them after
// construction; until then requests are dropped.
NowPlayingCenter::NowPlayingCenter()
    : files_(std::make_unique<ArtworkFiles>(
          ArtworkFiles::defaultFolder(QProcessEnvironment::systemEnvironment()))),
      network_(std::make_unique<QNetworkAccessManager>()),
      downloads_(std::make_unique<QObject>()),
      mpris_(std::make_unique<MprisService>(
          [this](const kit::ZoneCommand& command) {
              if (onCommand) onCommand(command);
          },
          [this] {
              if (onRaise) onRaise();
          })) {}

NowPlayingCenter::~NowPlayingCenter() {
    // Running downloads end without calling back into a centre that is going.
    downloads_.reset();
}

void NowPlayingCenter::update(const std::optional<kit::schemas::Track>& track, bool playing,
                              std::int64_t positionMs, const std::optional<QUrl>& artworkUrl) {
    if (!track) {
        // The artwork fields are left alone, so the same track can return with its picture and
        // without a new request.
        mpris_->showNothing();
        return;
    }
    const bool sameArtworkUrl = artworkUrl == artworkFor_;
    // Has to run before loadArtwork, which clears artwork_; this way the next track of an album
    // shows the shared picture while its own download runs.
    mpris_->showTrack(mprisMetadata(*track, sameArtworkUrl ? artwork_ : std::nullopt), playing,
                      positionMs * 1000);
    if (!sameArtworkUrl || lastTrackId_ != track->id) {
        lastTrackId_ = track->id;
        loadArtwork(artworkUrl);
    }
}

void NowPlayingCenter::loadArtwork(const std::optional<QUrl>& url) {
    artworkFor_ = url;
    artwork_.reset();
    if (!url) return;
    QNetworkReply* reply = network_->get(QNetworkRequest(*url));
    QObject::connect(reply, &QNetworkReply::finished, downloads_.get(), [this, reply, url = *url] {
        reply->deleteLater();
        artworkArrived(url, *reply);
    });
}

void NowPlayingCenter::artworkArrived(const QUrl& url, QNetworkReply& reply) {
    if (reply.error() != QNetworkReply::NoError) return;
    const QByteArray picture = reply.readAll();
    // Decoded only as a check that the data is a picture; the bytes are stored as they came.
    if (QImage::fromData(picture).isNull()) return;
    if (artworkFor_ != url) return;  // a newer request has replaced this one
    auto file = files_->keep(url, picture);
    if (!file) {
        qWarning("now playing: %s", qPrintable(file.error()));
        return;
    }
    artwork_ = *file;
    // Only a published track carries a picture: MPRIS metadata without a track id means none.
    QVariantMap metadata = mpris_->metadata();
    if (metadata.isEmpty()) return;
    metadata.insert(kMprisArtUrl, artwork_->toString());
    mpris_->setMetadata(metadata);
}

}  // namespace quillet::ui
