/*
 * Works out what track tables and lists play, act on, mark and display, as functions of their
 * arguments with no shared state. Some narrow a list down to the tracks or rows an action applies
 * to, others derive the mark, disc header, second line or spoken name of a row.
 */
#include "app/Quillet/library/track_rows.hpp"

#include <QStringList>
#include <algorithm>
#include <iterator>
#include <utility>

#include "app/QuilletKit/types/display.hpp"

namespace quillet::app {

// The order is kept but the indices shift, so a row number of the full list does not fit the
// result.
std::vector<kit::schemas::Track> playableTracks(const std::vector<kit::schemas::Track>& tracks) {
    std::vector<kit::schemas::Track> playable;
    std::ranges::copy_if(tracks, std::back_inserter(playable),
                         [](const kit::schemas::Track& track) { return track.available; });
    return playable;
}

// `row` counts in the full list and startAt in the available tracks. With tracks 1, 2
// (unavailable), 3 and row 1, the start moves on to track 3, whose startAt is 1. Without an
// available track at or after the row there is no result.
std::optional<PlayStart> playFromRow(const std::vector<kit::schemas::Track>& tracks, int row) {
    PlayStart start;
    std::optional<std::int64_t> startAt;
    for (std::size_t index = 0; index < tracks.size(); ++index) {
        if (!tracks[index].available) continue;
        // cmp_greater_equal compares by value; a plain comparison would turn a negative row into a
        // huge unsigned number and find no start.
        if (!startAt && std::cmp_greater_equal(index, row))
            startAt = std::int64_t(start.tracks.size());
        start.tracks.push_back(tracks[index]);
    }
    if (!startAt) return std::nullopt;
    start.startAt = *startAt;
    return start;
}

// A click outside the selection acts on the clicked row alone. The set yields its rows in
// ascending order, as the menu's positions require.
std::vector<int> actionRows(const std::set<int>& selection, int clicked) {
    if (clicked < 0) return {};
    if (selection.contains(clicked)) return {selection.begin(), selection.end()};
    return {clicked};
}

std::optional<std::int64_t> currentTrackId(const kit::schemas::ZoneState* zone) {
    if (!zone || !zone->currentTrack) return std::nullopt;
    return zone->currentTrack->id;
}

NowPlayingMark nowPlayingMark(const kit::schemas::Track& track,
                              std::optional<std::int64_t> currentTrackId, bool isPlaying) {
    // An empty id equals no track. This check comes before availability, so the current track
    // keeps its mark even when it is unavailable.
    if (currentTrackId == track.id)
        return isPlaying ? NowPlayingMark::playing : NowPlayingMark::paused;
    if (!track.available) return NowPlayingMark::unavailable;
    return NowPlayingMark::none;
}

std::optional<std::int64_t> discHeader(const std::vector<kit::schemas::Track>& tracks,
                                       std::size_t index) {
    if (index >= tracks.size()) return std::nullopt;
    const auto& disc = tracks[index].discNo;
    if (!disc) return std::nullopt;
    // A header starts each run of equal disc numbers: discs 1, 1, 2 give headers at indices 0 and
    // 2. A track without a number breaks a run, so 1, none, 1 also gives headers at 0 and 2.
    if (index == 0 || tracks[index - 1].discNo != disc) return disc;
    return std::nullopt;
}

std::optional<QString> secondLine(const kit::schemas::Track& track, bool showAlbum) {
    if (!hasSecondLine(track, showAlbum)) return std::nullopt;
    const QString artist = QString::fromStdString(track.artist);
    if (!showAlbum) return artist;
    return artist + QStringLiteral(u" \u2014 ") +
           QString::fromStdString(track.album.value_or(std::string()));
}

bool hasSecondLine(const kit::schemas::Track& track, bool showAlbum) {
    return showAlbum || track.albumArtist != track.artist;
}

namespace {

// Empty texts are dropped before joining, so a missing album leaves no doubled comma.
QString spoken(const QStringList& texts) {
    QStringList shown;
    for (const QString& text : texts)
        if (!text.isEmpty()) shown << text;
    return shown.join(QStringLiteral(", "));
}

}  // namespace

QString tableRowName(const kit::schemas::Track& track) {
    return spoken({QString::fromStdString(track.title), QString::fromStdString(track.artist),
                   QString::fromStdString(track.album.value_or(std::string())),
                   QString::fromStdString(kit::durationText(track)),
                   QString::fromStdString(kit::qualityText(track))});
}

QString listRowName(const kit::schemas::Track& track, bool showAlbum) {
    // A missing track number becomes an empty text, which spoken leaves out.
    return spoken({track.trackNo ? QString::number(*track.trackNo) : QString(),
                   QString::fromStdString(track.title),
                   secondLine(track, showAlbum).value_or(QString()),
                   QString::fromStdString(kit::durationText(track)),
                   QString::fromStdString(kit::qualityText(track))});
}

}  // namespace quillet::app
