/*
 * Turns a track and the play state into the values that go out over MPRIS. The functions keep no
 * state, and the metadata map gets its track id from the same path builder that other callers use.
 */
#include "app/QuilletUI/mpris_metadata.hpp"

#include <QDBusObjectPath>
#include <QStringList>

namespace quillet::ui {

QString mprisTrackId(std::int64_t trackId) {
    // Cutting the sign off the text, rather than negating the number, also works for the smallest
    // 64-bit id, which has no positive counterpart: -5 becomes n5.
    const QString number = trackId < 0 ? QStringLiteral("n") + QString::number(trackId).mid(1)
                                       : QString::number(trackId);
    return QStringLiteral("/org/mpris/MediaPlayer2/quillet/track/") + number;
}

QVariantMap mprisMetadata(const kit::schemas::Track& track, const std::optional<QUrl>& artFile) {
    QVariantMap metadata{
        {kMprisTrackId, QVariant::fromValue(QDBusObjectPath(mprisTrackId(track.id)))},
        {QStringLiteral("xesam:title"), QString::fromStdString(track.title)},
        {QStringLiteral("xesam:artist"), QStringList{QString::fromStdString(track.artist)}},
        {kMprisLength, QVariant::fromValue<qlonglong>(track.durationMs * 1000)},
    };
    if (track.album)
        metadata.insert(QStringLiteral("xesam:album"), QString::fromStdString(*track.album));
    if (artFile) metadata.insert(kMprisArtUrl, artFile->toString());
    return metadata;
}

QString mprisPlaybackStatus(bool hasTrack, bool playing) {
    if (!hasTrack) return QStringLiteral("Stopped");
    return playing ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

}  // namespace quillet::ui
