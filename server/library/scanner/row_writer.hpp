#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/library/catalogue/connection.hpp"
#include "server/library/scanner/parsed.hpp"

// Catalogue rows of one read file. Runs inside the open transaction of the scan's current batch
// on the writer connection; the caller rolls the transaction back on any error.
namespace quillet::library::scan {

// Writes the file's artwork row, its album (found or created by its group key), its track row
// (inserted, or rewritten in place under `existing_id`, keeping that row's id and added_at), its
// artist, composer and genre links and its search row. Returns the track id.
db::Result<std::int64_t> write_track(sqlite::Database& db, std::int64_t source_id,
                                     std::optional<std::int64_t> existing_id, const Parsed& parsed);

// Finds or creates the artist of that name (ASCII case does not count) and fills its sort name and
// MusicBrainz id where they are still empty. Returns the artist id.
db::Result<std::int64_t> upsert_artist(sqlite::Database& db, std::string_view name,
                                       const std::optional<std::string>& sort_name,
                                       const std::optional<std::string>& mb_artist_id);

// The album a track belongs to: its title and the key that groups its tracks.
struct AlbumIdentity {
    std::string title;
    std::string group_key;
};

// With an album artist, tracks of one title share an album wherever they lie; without one, only
// within one folder. Both the title and the artist are compared with Unicode lower-casing.
AlbumIdentity album_identity(const Parsed& parsed);

// Milliseconds of `total_samples` at `sample_rate`, rounded half away from zero; 0 at rate 0.
std::int64_t duration_ms(std::uint64_t total_samples, std::uint32_t sample_rate);

}  // namespace quillet::library::scan
