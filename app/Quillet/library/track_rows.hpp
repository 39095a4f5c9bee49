#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include <QString>

#include "app/QuilletKit/types/schemas.hpp"

// The rules shared by the track table and the track list: which tracks play from a row, which
// rows an action applies to, the now-playing mark, disc headers and the second line of a list
// row. Rows are positions in the list as shown, never track ids: a track may be listed twice.
namespace quillet::app {

// What a play request hands to the app model.
struct PlayStart {
    std::vector<kit::schemas::Track> tracks;
    std::int64_t startAt = 0;
};

// The tracks whose `available` flag is set, in list order.
std::vector<kit::schemas::Track> playableTracks(const std::vector<kit::schemas::Track>& tracks);

// Playing from `row` queues every playable track of the list, the earlier ones included, and
// starts at the first playable one at or below `row`; nothing when there is none there, even
// with playable tracks above it.
std::optional<PlayStart> playFromRow(const std::vector<kit::schemas::Track>& tracks, int row);

// The rows that a double-click or a context menu on `clicked` applies to, ascending: the whole
// selection when it holds the clicked row, else the clicked row alone; none for a click on empty
// space (a negative row).
std::vector<int> actionRows(const std::set<int>& selection, int clicked);

enum class NowPlayingMark {
    none,
    playing,      // the zone's current track while the zone plays
    paused,       // the zone's current track otherwise
    unavailable,  // not current and its file is missing
};

// The id of the zone's current track; none without a zone or a current track.
std::optional<std::int64_t> currentTrackId(const kit::schemas::ZoneState* zone);
// The current track is recognised by its id, so every row of it is marked.
NowPlayingMark nowPlayingMark(const kit::schemas::Track& track,
                              std::optional<std::int64_t> currentTrackId, bool isPlaying);

// The disc number to head row `index` with: its disc when it has one and the row above has
// none or another one.
std::optional<std::int64_t> discHeader(const std::vector<kit::schemas::Track>& tracks,
                                       std::size_t index);

// The list row's second line: "artist — album" with `showAlbum`; else the artist, left out when
// the album artist is the same.
std::optional<QString> secondLine(const kit::schemas::Track& track, bool showAlbum);
// Whether the row has that second line.
bool hasSecondLine(const kit::schemas::Track& track, bool showAlbum);

// What a screen reader reads for a row: the texts the row shows, in their order, separated by
// commas, empty ones left out. A table row shows the title, artist, album, time and quality; a
// list row the track number, title, second line, time and quality.
QString tableRowName(const kit::schemas::Track& track);
QString listRowName(const kit::schemas::Track& track, bool showAlbum);

}  // namespace quillet::app
