/*
 * Makes real FLAC files for scanner tests and reads back what a scan stored in the catalogue.
 * Audio is encoded once per tone and copied for each file; tags and pictures are then edited into
 * the copy with metaflac, and the file time is set last because those edits change it. Stored rows
 * come back as plain text, which the track lookups build on. A failed query, scan or file time
 * call throws, so a test stops there.
 */
#include "server/scanner/music_fixture.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

#include "formats/audio_fixture.hpp"
#include "formats/flac_layout.hpp"
#include "server/scanner/source_scan.hpp"

namespace quillet::scanner::testing {

namespace {

// The encoded templates, one per tone, made once per test program.
std::filesystem::path template_of(int tone) {
    // The lock is held while encoding too, so two threads asking for one tone never encode it
    // twice.
    static std::mutex mutex;
    static formats::testing::TempDir folder;
    static std::map<int, std::filesystem::path> made;
    std::lock_guard lock(mutex);
    // A tone not seen before gets an empty path here, which marks it as still to be encoded.
    auto& path = made[tone];
    if (path.empty()) {
        path = folder / ("tone-" + std::to_string(tone) + ".flac");
        // The length grows with the tone, so templates differ in audio: tone 0 lasts 0.05 s, tone
        // 3 lasts 0.08 s.
        formats::testing::make_flac(
            path, formats::testing::Audio{
                      .rate = 44100, .bits = 16, .channels = 2, .seconds = 0.05 + 0.01 * tone});
    }
    return path;
}

// Repeated keys each get their own option, so a file can carry two GENRE values.
std::string tag_options(const Tags& tags) {
    std::string options;
    for (const auto& [key, value] : tags)
        options += " --set-tag=" + formats::testing::quote(key + "=" + value);
    return options;
}

}  // namespace

void write_flac(const std::filesystem::path& path, const Tags& tags, int tone) {
    std::filesystem::create_directories(path.parent_path());
    std::filesystem::copy_file(template_of(tone), path,
                               std::filesystem::copy_options::overwrite_existing);
    // Must precede set_mtime, since metaflac rewrites the file and gives it a new time.
    if (!tags.empty()) retag(path, tags);
    // A minute old: a file written in the second a scan starts counts as unsettled, and the
    // scans after it would read it again.
    set_mtime(path, mtime_of(path) - 60);
}

// Writes one file of about 1 MiB under `count` names. 0000.flac is written even when `count` is 0.
void write_slow_music(const std::filesystem::path& folder, int count) {
    const auto slow = folder / "slow";
    std::filesystem::create_directories(slow);
    const auto source = slow / "source.flac.tmp";
    formats::testing::make_flac(source, {8000, 16, 1, 2.0});
    const auto layout = formats::read_layout_from_file(source);
    if (!layout) throw std::runtime_error("cannot read " + source.string());
    formats::testing::Bytes bytes = layout->head;
    std::filesystem::remove(source);
    // Sync, block size 192 with the STREAMINFO rate, mono, 16 bits, frame number 0, CRC-8.
    formats::testing::Bytes header = {0xFF, 0xF8, 0x10, 0x08, 0x00};
    // The checksum covers the five bytes before it and makes the header six bytes long.
    header.push_back(formats::crc8(header));
    // 16384 rounds of 64 bytes: six header bytes, then 58 zeros.
    for (std::size_t at = 0; at < (1u << 20); at += 64) {
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.resize(bytes.size() + 64 - header.size(), 0);
    }
    formats::testing::write_file(slow / "0000.flac", bytes);
    for (int i = 1; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.flac", i);
        // Hard links share the data, so more names cost no more audio on disk. Linking throws if
        // the name already exists.
        std::filesystem::create_hard_link(slow / "0000.flac", slow / name);
    }
}

// Type 3 is the front cover; the empty fields leave metaflac to work out the picture's format and
// size. The file's time changes.
void embed_picture(const std::filesystem::path& flac, const std::filesystem::path& picture) {
    formats::testing::run(
        "metaflac " + formats::testing::quote("--import-picture-from=3||||" + picture.string()) +
        " " + formats::testing::quote(flac.string()));
}

// Old values of the given keys go first, because --set-tag adds to what is there. Other keys stay.
void retag(const std::filesystem::path& flac, const Tags& tags) {
    std::string removals;
    for (const auto& [key, value] : tags)
        removals += " --remove-tag=" + formats::testing::quote(key);
    formats::testing::run("metaflac" + removals + tag_options(tags) + " " +
                          formats::testing::quote(flac.string()));
}

// Sets the access time as well. On a symbolic link it changes the link itself, whereas mtime_of
// reads the target. Negative seconds give times before 1970.
void set_mtime(const std::filesystem::path& path, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("cannot set the time of " + path.string());
    }
}

std::int64_t mtime_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path.string());
    return st.st_mtim.tv_sec;
}

// Blobs all read as "BLOB" and a null looks like the text 'NULL'; select quote(column) where the
// difference matters.
Rows query(catalogue::Library& library, const std::string& sql) {
    auto db = library.pool().read();
    auto statement = db->prepare(sql);
    if (!statement) throw std::runtime_error(statement.error().message + ": " + sql);
    Rows rows;
    for (;;) {
        auto stepped = statement->step();
        if (!stepped) throw std::runtime_error(stepped.error().message + ": " + sql);
        // False from step means no more rows, not an error.
        if (!*stepped) break;
        sqlite::Row row = statement->row();
        std::vector<std::string> columns;
        const int width = ::sqlite3_column_count(statement->handle());
        for (int i = 0; i < width; ++i) {
            const auto type = row.type(i);
            if (type == sqlite::ColumnType::null) {
                columns.emplace_back("NULL");
            } else if (type == sqlite::ColumnType::integer) {
                columns.push_back(std::to_string(row.integer(i)));
            } else if (type == sqlite::ColumnType::real) {
                columns.push_back(std::to_string(row.real(i)));
            } else if (type == sqlite::ColumnType::text) {
                columns.push_back(row.text(i));
            } else {
                columns.push_back("BLOB");
            }
        }
        rows.push_back(std::move(columns));
    }
    return rows;
}

// A null result throws as well, since "NULL" is not a number.
std::int64_t query_integer(catalogue::Library& library, const std::string& sql) {
    const auto rows = query(library, sql);
    if (rows.size() != 1 || rows[0].size() != 1) throw std::runtime_error("not one value: " + sql);
    return std::stoll(rows[0][0]);
}

std::filesystem::path MusicLibrary::make_folder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    return path;
}

std::int64_t MusicLibrary::add(catalogue::Library& library, const std::filesystem::path& folder) {
    auto id = library.add_source(folder);
    if (!id) throw std::runtime_error(id.error().message);
    return *id;
}

// Throws only when the scan as a whole fails; unreadable files are counted in the report.
model::ScanReport MusicLibrary::scan(bool full) {
    auto report = scan_source(library(), source, full);
    if (!report) throw std::runtime_error("scan failed: " + report.error().message);
    return *report;
}

// Returns 0 when the source has no such track.
std::int64_t MusicLibrary::track_id(const std::string& rel_path) {
    const auto rows =
        query(library(), "SELECT id FROM tracks WHERE source_id = " + std::to_string(source) +
                             " AND rel_path = '" + rel_path + "'");
    return rows.empty() ? 0 : std::stoll(rows[0][0]);
}

// Throws when the track has no row, so a missing track is not mistaken for an unavailable one.
bool MusicLibrary::available(const std::string& rel_path) {
    return query_integer(library(), "SELECT available FROM tracks WHERE source_id = " +
                                        std::to_string(source) + " AND rel_path = '" + rel_path +
                                        "'") == 1;
}

}  // namespace quillet::scanner::testing
