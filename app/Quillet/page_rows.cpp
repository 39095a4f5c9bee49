/*
 * Flattens albums, tracks and artists into lists of plain values that a QML list can show. Each
 * kind has a pair of functions, one naming the roles and one filling the rows, and the two are
 * matched by order alone: a role added, moved or dropped in one needs the same change in the
 * other. Album and artist rows also need the server, which turns artwork keys into addresses.
 */
#include "app/Quillet/page_rows.hpp"

#include <QVariant>
#include <algorithm>
#include <iterator>

#include "app/QuilletKit/types/display.hpp"

namespace quillet::app {
namespace {

// A missing number becomes an invalid QVariant rather than 0, so QML can tell "no disc number"
// from a real value. The cast picks Qt's own 64-bit type, which on some platforms differs from
// std::int64_t.
QVariant optionalNumber(const std::optional<std::int64_t>& value) {
    return value ? QVariant(qint64(*value)) : QVariant();
}

QString text(const std::optional<std::string>& value) {
    return value ? QString::fromStdString(*value) : QString();
}

}  // namespace

// Empty in two cases: there is no key, or the server object yields no URL for it.
QString artworkAddress(const kit::QuilletServer& server, const std::optional<std::string>& key,
                       int size) {
    if (!key) return {};
    const auto url = server.artworkURL(QString::fromStdString(*key), size);
    return url ? url->toString() : QString();
}

QList<QByteArray> albumRowRoles() {
    return {"albumId", "title", "artist", "artistId", "artworkUrl", "quality", "hiRes"};
}

// Without an artist the name is an empty string but the id is an invalid QVariant, so no row
// carries a made-up id.
QList<QVariantList> albumRows(const std::vector<kit::schemas::Album>& albums,
                              const kit::QuilletServer& server) {
    QList<QVariantList> rows;
    for (const auto& album : albums) {
        rows.push_back({qint64(album.id), QString::fromStdString(album.title),
                        album.artist ? QString::fromStdString(album.artist->name) : QString(),
                        album.artist ? QVariant(qint64(album.artist->id)) : QVariant(),
                        artworkAddress(server, album.artwork, 300),
                        QString::fromStdString(kit::qualityText(album)), kit::isHiRes(album)});
    }
    return rows;
}

QList<QByteArray> trackRowRoles() {
    return {"trackId",  "title",   "artist", "album",     "discNo",  "trackNo",
            "duration", "quality", "hiRes",  "available", "favorite"};
}

// The eleven values follow `trackRowRoles`. Only the album and the disc and track numbers are
// optional here; the first falls back to an empty string, the numbers to an invalid QVariant.
QList<QVariantList> trackRows(const std::vector<kit::schemas::Track>& tracks) {
    QList<QVariantList> rows;
    for (const auto& track : tracks) {
        rows.push_back({qint64(track.id), QString::fromStdString(track.title),
                        QString::fromStdString(track.artist), text(track.album),
                        optionalNumber(track.discNo), optionalNumber(track.trackNo),
                        QString::fromStdString(kit::durationText(track)),
                        QString::fromStdString(kit::qualityText(track)), kit::isHiRes(track),
                        track.available, track.favorite});
    }
    return rows;
}

QList<QByteArray> artistRowRoles() {
    return {"artistId", "name", "artworkUrl"};
}

QList<QVariantList> artistRows(const std::vector<kit::schemas::Artist>& artists,
                               const kit::QuilletServer& server) {
    QList<QVariantList> rows;
    for (const auto& artist : artists)
        rows.push_back({qint64(artist.id), QString::fromStdString(artist.name),
                        artworkAddress(server, artist.artwork, 300)});
    return rows;
}

// Copies the tracks and leaves the input as it is. Positions shift when something is left out: if
// the second of three tracks is unavailable, the third moves from index 2 to index 1, so an index
// into the full list does not fit the result.
std::vector<kit::schemas::Track> availableTracks(const std::vector<kit::schemas::Track>& tracks) {
    std::vector<kit::schemas::Track> out;
    std::copy_if(tracks.begin(), tracks.end(), std::back_inserter(out),
                 [](const auto& track) { return track.available; });
    return out;
}

}  // namespace quillet::app
