#include <initializer_list>
#include <system_error>

#include "server/catalogue/health_counters.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::catalogue {

namespace {

// The counters over track rows, available or not, in one walk of the table instead of one walk
// per counter. Every track has a source, so the join keeps every row.
constexpr std::string_view kTrackCounters =
    "SELECT count(*), "
    "count(*) FILTER (WHERE NOT (t.available AND s.online)), "
    "count(*) FILTER (WHERE t.tags_incomplete = 1), "
    "count(*) FILTER (WHERE t.metadata_damaged = 1), "
    "count(*) FILTER (WHERE NOT EXISTS (SELECT 1 FROM track_genres g WHERE g.track_id = t.id)), "
    "coalesce(sum(t.size), 0) "
    "FROM tracks t JOIN sources s ON s.id = t.source_id";

// Runs a statement of one row of integers and stores them in `fields`, in column order.
db::Result<void> read_counters(sqlite::Database& db, std::string_view sql,
                               std::initializer_list<std::int64_t*> fields) {
    auto statement = db.cached(sql);
    if (!statement) return std::unexpected(statement.error());
    auto read = sqlite::single_row(**statement, [&](sqlite::Row& row) {
        int column = 0;
        for (std::int64_t* field : fields)
            *field = row.integer(column++);
        return true;
    });
    if (!read) return std::unexpected(read.error());
    return {};
}

}  // namespace

Result<model::LibraryHealth> Library::library_health() {
    auto db = pool_.read();
    model::LibraryHealth h;
    if (auto read = read_counters(*db, kTrackCounters,
                                  {&h.tracks, &h.unavailableTracks, &h.tagsIncomplete,
                                   &h.metadataDamaged, &h.tracksWithoutGenre, &h.musicBytes});
        !read) {
        return std::unexpected(read.error());
    }

    // Only the main file: the WAL and shared-memory files are not counted.
    std::error_code error;
    const auto size = std::filesystem::file_size(data_folder_ / "library.db", error);
    h.databaseBytes = error ? 0 : static_cast<std::int64_t>(size);

    if (auto read = read_counters(
            *db, kAlbumCounters,
            {&h.albums, &h.albumsWithoutCover, &h.albumsWithoutYear, &h.albumsWithoutLabel});
        !read) {
        return std::unexpected(read.error());
    }
    // Artists linked to a track in any role, composers included.
    if (auto read =
            read_counters(*db, "SELECT count(DISTINCT artist_id) FROM track_artists", {&h.artists});
        !read) {
        return std::unexpected(read.error());
    }
    return h;
}

}  // namespace quillet::catalogue
