/*
 * Fills the library health record from a table that pairs each count statement with the field it
 * belongs to. One loop runs the statements in turn on a single read connection and stores each
 * value through its member pointer. The size of the database file is the one figure taken from the
 * file system. A failing statement ends the call with its error, and the figures gathered so far
 * are dropped.
 */
#include <array>
#include <system_error>

#include "server/library/catalogue/count_query.hpp"
#include "server/library/catalogue/library.hpp"

namespace quillet::library {

namespace {

// Albums count only while they have a track row: the scan removes empty albums only at its end.
constexpr std::string_view kAlbumsWithTracks =
    "EXISTS (SELECT 1 FROM tracks t WHERE t.album_id = albums.id)";

// `sql` does not own its text, so it must point at a literal or at a string that lives as long as
// the table.
struct Counter {
    std::int64_t model::LibraryHealth::*field;
    std::string_view sql;
};

}  // namespace

Result<model::LibraryHealth> Library::library_health() {
    // These strings are static because the static table below keeps views into them. The album
    // statement must come first, since the other three extend it, and it must end inside its WHERE
    // clause so that " AND ..." can follow.
    static const std::string albums_sql =
        "SELECT count(*) FROM albums WHERE " + std::string(kAlbumsWithTracks);
    static const std::string without_cover_sql = albums_sql + " AND artwork_hash IS NULL";
    static const std::string without_year_sql = albums_sql + " AND year IS NULL";
    static const std::string without_label_sql = albums_sql + " AND label IS NULL";
    // In the order the health record lists them; the file size goes between the first two.
    static const std::array<Counter, 11> counters = {{
        {&model::LibraryHealth::tracks, "SELECT count(*) FROM tracks"},
        {&model::LibraryHealth::albums, albums_sql},
        {&model::LibraryHealth::artists, "SELECT count(DISTINCT artist_id) FROM track_artists"},
        {&model::LibraryHealth::unavailableTracks,
         "SELECT count(*) FROM tracks t JOIN sources s ON s.id = t.source_id"
         " WHERE NOT (t.available AND s.online)"},
        {&model::LibraryHealth::tagsIncomplete,
         "SELECT count(*) FROM tracks WHERE tags_incomplete = 1"},
        {&model::LibraryHealth::metadataDamaged,
         "SELECT count(*) FROM tracks WHERE metadata_damaged = 1"},
        {&model::LibraryHealth::albumsWithoutCover, without_cover_sql},
        {&model::LibraryHealth::albumsWithoutYear, without_year_sql},
        {&model::LibraryHealth::albumsWithoutLabel, without_label_sql},
        {&model::LibraryHealth::tracksWithoutGenre,
         "SELECT count(*) FROM tracks t"
         " WHERE NOT EXISTS (SELECT 1 FROM track_genres g WHERE g.track_id = t.id)"},
        {&model::LibraryHealth::musicBytes, "SELECT coalesce(sum(size), 0) FROM tracks"},
    }};

    auto db = pool_.read();
    model::LibraryHealth health;
    for (const Counter& counter : counters) {
        // No statement has placeholders, hence the empty values. The music size is a sum but also
        // yields one integer; its coalesce turns the null that an empty table gives into 0.
        auto value = query::count(*db, counter.sql, {});
        if (!value) return std::unexpected(value.error());
        health.*counter.field = *value;
        // The file size hangs on the tracks entry: without that entry in the table databaseBytes
        // would not be filled in.
        if (counter.field == &model::LibraryHealth::tracks) {
            // Only the main file: the WAL and shared-memory files are not counted.
            std::error_code error;
            // With an error code the call does not throw but returns the largest unsigned value,
            // so the error is tested before the size is used. A failure reports 0 bytes and the
            // other figures are kept.
            const auto size = std::filesystem::file_size(data_folder_ / "library.db", error);
            health.databaseBytes = error ? 0 : static_cast<std::int64_t>(size);
        }
    }
    return health;
}

}  // namespace quillet::library
