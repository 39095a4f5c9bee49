/*
 * Looks up where the files of tracks lie and stores the layout found in them, as separate methods
 * of Library. The two lookups take a connection from the read side of the pool, and the update
 * takes one from the write side. Each runs one cached statement and returns a database error to
 * the caller instead of a value.
 */
#include "server/catalogue/track_file.hpp"

#include "server/catalogue/library.hpp"

namespace quillet::catalogue {

// Looks at the track's own flag alone, so a track whose source is offline is still listed;
// track_file also asks for s.online.
Result<std::vector<std::int64_t>> Library::available_track_ids() {
    auto db = pool_.read();
    auto statement = db->cached("SELECT id FROM tracks WHERE available = 1 ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    return sqlite::collect(**statement, [](sqlite::Row& row) { return row.integer(0); });
}

Result<std::optional<TrackFile>> Library::track_file(std::int64_t id) {
    auto db = pool_.read();
    auto statement = db->cached(
        "SELECT s.root, t.rel_path, t.size, t.mtime, t.audio_offset, t.stream_info,"
        " t.available AND s.online, s.id, t.format\n"
        "    FROM tracks t JOIN sources s ON s.id = t.source_id WHERE t.id = ?");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind(1, id); !bound) return std::unexpected(bound.error());
    // Columns are read by position and must follow the SELECT list: 0 is the root, which goes into
    // path alone, and 6 is true only when both flags are.
    return sqlite::first_row(**statement, [](sqlite::Row& row) {
        TrackFile file;
        const std::string root = row.text(0);
        file.rel_path = row.text(1);
        file.path = std::filesystem::path(root) / file.rel_path;
        file.size = row.integer(2);
        file.mtime = row.integer(3);
        file.audio_offset = row.integer(4);
        file.stream_info = row.blob(5);
        file.available = row.boolean(6);
        file.source_id = row.integer(7);
        file.format = row.text(8);
        return file;
    });
}

Result<void> Library::update_track_layout(std::int64_t id, std::int64_t size, std::int64_t mtime,
                                          std::int64_t audio_offset,
                                          std::span<const std::uint8_t> stream_info) {
    auto db = pool_.write();
    auto statement = db->cached(
        "UPDATE tracks SET size = ?, mtime = ?, audio_offset = ?, stream_info = ? WHERE id = ?");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_all(size, mtime, audio_offset, stream_info, id); !bound) {
        return bound;
    }
    // An UPDATE that matches no row is no error in SQLite, so an unknown id changes nothing and is
    // not reported.
    return (*statement)->run();
}

}  // namespace quillet::catalogue
