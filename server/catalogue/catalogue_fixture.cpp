/*
 * Builds the temporary folders and catalogue rows that tests and benchmarks work on, and can
 * damage a catalogue file on purpose. CatalogueWriter goes past the library's own logic and
 * inserts rows directly, with each public method borrowing the pool's writer connection for its
 * own duration. The ids returned for sources, artists, albums and genres are what a TrackRow
 * refers to, so those rows are written first. Failures are thrown as exceptions, so a broken
 * set-up ends a test instead of letting it run on partial data.
 */
#include "server/catalogue/catalogue_fixture.hpp"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quillet::catalogue::testing {

namespace {

// QUILLET_TEST_TMP takes precedence and is created when absent; otherwise the system's temporary
// folder is used.
std::filesystem::path temp_root() {
    if (const char* dir = std::getenv("QUILLET_TEST_TMP")) {
        std::filesystem::create_directories(dir);
        return dir;
    }
    return std::filesystem::temp_directory_path();
}

}  // namespace

// Finds the page through SQLite's dbstat table, then overwrites it with plain file output behind
// SQLite's back. The first page here is the one with the lowest number. Keep part between 0 and 1,
// as a larger value would run into the next page.
void zero_page(const std::filesystem::path& catalogue, const std::string& object, double part) {
    std::int64_t page = 0;
    std::int64_t page_size = 0;
    {
        // The block closes the statement and the connection before the file is changed underneath
        // them.
        auto db = sqlite::Database::open(catalogue, sqlite::Database::Mode::existing);
        if (!db) throw std::runtime_error(db.error().message);
        auto rows = db->prepare(
            "SELECT (SELECT min(pageno) FROM dbstat WHERE name = ?),"
            " (SELECT page_size FROM pragma_page_size)");
        // A failed step and a step without a row are treated alike, through value_or(false).
        if (!rows || !rows->bind(1, std::string_view(object)) || !rows->step().value_or(false)) {
            throw std::runtime_error("no page of " + object);
        }
        page = rows->row().integer(0);
        page_size = rows->row().integer(1);
    }
    const auto length = static_cast<std::size_t>(static_cast<double>(page_size) * part);
    // Opening for both input and output keeps the existing content; output alone would empty the
    // file.
    std::fstream out(catalogue, std::ios::in | std::ios::out | std::ios::binary);
    // Pages are numbered from 1, so page 3 of 8192 bytes starts at byte 16384.
    out.seekp((page - 1) * page_size);
    const std::string zeros(length, '\0');
    out.write(zeros.data(), static_cast<std::streamsize>(length));
}

TempFolder::TempFolder() {
    std::string name = (temp_root() / "catalogue-XXXXXX").string();
    // mkdtemp replaces the X characters inside name itself, so the string holds the real path only
    // after this call.
    if (!::mkdtemp(name.data())) throw std::system_error(errno, std::generic_category(), name);
    path_ = name;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

// Takes a connection the caller already holds, which lets track() write all its rows on one. The
// row id belongs to that connection and is read straight after the insert, before another one can
// replace it. The template is defined here, so only this file can use it.
std::int64_t CatalogueWriter::insert(sqlite::Database& db, const std::string& sql,
                                     const auto&... values) {
    auto statement = db.prepare(sql);
    if (!statement) throw std::runtime_error(statement.error().message + ": " + sql);
    if (auto bound = statement->bind_all(values...); !bound) {
        throw std::runtime_error(bound.error().message);
    }
    if (auto ran = statement->run(); !ran) throw std::runtime_error(ran.error().message);
    return db.last_insert_rowid();
}

void CatalogueWriter::exec(const std::string& sql) {
    auto db = library_.pool().write();
    if (auto ran = db->exec(sql); !ran) throw std::runtime_error(ran.error().message + ": " + sql);
}

std::int64_t CatalogueWriter::source(const std::string& root, bool online) {
    auto db = library_.pool().write();
    // The source is named after the last part of its root: "/data/music" gives "music". A root
    // ending in a slash would give an empty name.
    const std::string name = std::filesystem::path(root).filename().string();
    return insert(*db, "INSERT INTO sources (name, root, online) VALUES (?, ?, ?)", name, root,
                  online ? 1 : 0);
}

std::int64_t CatalogueWriter::artist(const std::string& name,
                                     std::optional<std::string> sort_name) {
    auto db = library_.pool().write();
    return insert(*db, "INSERT INTO artists (name, sort_name) VALUES (?, ?)", name, sort_name);
}

std::int64_t CatalogueWriter::album(const AlbumRow& row) {
    auto db = library_.pool().write();
    // The counter keeps group keys apart when titles are equal: two albums called "Blue" end in
    // test:1 and test:2. It belongs to the writer, so a second writer on the same catalogue starts
    // again at 1.
    const std::string key = row.title + "\x1f" + "test:" + std::to_string(++albums_);
    return insert(*db,
                  "INSERT INTO albums (group_key, title, album_artist_id, year, label, "
                  "artwork_hash, added_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                  key, row.title, row.artist, row.year, row.label, row.artwork, row.added_at);
}

std::int64_t CatalogueWriter::genre(const std::string& name) {
    auto db = library_.pool().write();
    return insert(*db, "INSERT INTO genres (name) VALUES (?)", name);
}

// Writes the track first, because its id is needed by the artist, genre and search rows that
// follow. The order of the bound values must match the column list, where mtime, channels and
// audio_offset are constants in the SQL and take no value.
std::int64_t CatalogueWriter::track(const TrackRow& row) {
    auto db = library_.pool().write();
    const std::string rel_path =
        row.folder.empty() ? row.file_name : row.folder + "/" + row.file_name;
    const std::vector<std::uint8_t> stream_info(34, 0);
    const std::int64_t id = insert(
        *db,
        "INSERT INTO tracks (source_id, rel_path, folder, file_name, size, mtime, title, "
        "artist_display, composer, track_no, disc_no, year, duration_ms, sample_rate, bits, "
        "channels, total_samples, flac_md5, stream_info, audio_offset, rg_track_gain, album_id, "
        "artwork_hash, available, tags_incomplete, metadata_damaged, added_at, format) VALUES (?, "
        "?, ?, ?, ?, 5, ?, ?, ?, ?, ?, ?, ?, ?, ?, 2, ?, ?, ?, 8192, ?, ?, ?, ?, ?, ?, ?, ?)",
        row.source, rel_path, row.folder, row.file_name, row.size, row.title, row.artist_display,
        row.composer, row.track_no, row.disc_no, row.year, row.duration_ms, row.sample_rate,
        row.bits, row.total_samples, row.md5, std::span<const std::uint8_t>(stream_info),
        row.track_gain, row.album, row.artwork, row.available ? 1 : 0, row.tags_incomplete ? 1 : 0,
        row.metadata_damaged ? 1 : 0, row.added_at, row.format);
    // The position follows the order in the vector and starts at 0, separately for artists and
    // composers.
    for (std::size_t i = 0; i < row.artists.size(); ++i) {
        insert(*db, "INSERT INTO track_artists VALUES (?, ?, 'artist', ?)", id, row.artists[i],
               static_cast<std::int64_t>(i));
    }
    for (std::size_t i = 0; i < row.composers.size(); ++i) {
        insert(*db, "INSERT INTO track_artists VALUES (?, ?, 'composer', ?)", id, row.composers[i],
               static_cast<std::int64_t>(i));
    }
    for (std::int64_t genre : row.genres) {
        insert(*db, "INSERT INTO track_genres VALUES (?, ?)", id, genre);
    }
    // The album title is looked up by id, so the album must already exist for its title to be
    // searchable. A track without an album gets NULL there.
    insert(*db,
           "INSERT INTO tracks_fts (rowid, title, artist, album, composer) VALUES (?, ?, ?, "
           "(SELECT title FROM albums WHERE id = ?), ?)",
           id, row.title, row.artist_display, row.album, row.composer);
    return id;
}

void CatalogueWriter::favorite(std::int64_t track_id) {
    auto db = library_.pool().write();
    // The position is the current number of items, so the track goes at the end: with three items
    // it gets position 3. Without a favorites playlist the SELECT yields no row and nothing is
    // inserted, without an error.
    insert(*db,
           "INSERT INTO playlist_items (playlist_id, position, track_id) SELECT p.id, "
           "(SELECT count(*) FROM playlist_items WHERE playlist_id = p.id), ? FROM playlists p "
           "WHERE p.kind = 'favorites' ORDER BY p.id LIMIT 1",
           track_id);
}

void CatalogueWriter::play(std::int64_t track_id, std::int64_t played_at, double completion) {
    auto db = library_.pool().write();
    insert(*db,
           "INSERT INTO play_history (track_id, zone_id, played_at, completion) VALUES (?, 'zone', "
           "?, ?)",
           track_id, played_at, completion);
}

std::shared_ptr<Library> open_library(const std::filesystem::path& data_folder) {
    auto opened = Library::open(data_folder);
    if (!opened) throw std::runtime_error(opened.error().text);
    return std::move(*opened);
}

}  // namespace quillet::catalogue::testing
