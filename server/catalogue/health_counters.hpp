#pragma once

#include <string_view>

namespace quillet::catalogue {

// The library health's counters over albums. Albums count only while they have a track row: the
// scan removes empty albums only at its end. The albums with tracks are found in one pass over
// the tracks, not one lookup per album, so that the counters do not depend on the tracks' album
// index: without it (as first scans once held it back), a lookup per album reads the whole table
// each time, which held the admin status for seconds.
inline constexpr std::string_view kAlbumCounters =
    "SELECT count(*), "
    "count(*) FILTER (WHERE artwork_hash IS NULL), "
    "count(*) FILTER (WHERE year IS NULL), "
    "count(*) FILTER (WHERE label IS NULL) "
    "FROM albums WHERE id IN (SELECT album_id FROM tracks)";

}  // namespace quillet::catalogue
