/*
 * Checks how a catalogue file is migrated, what its schema enforces, how the pool hands out
 * connections and how the clock cuts off time. The migration tests build a file at a chosen
 * version, close it, call open and read the result back through the helpers integer and text.
 * Older or broken files are made with Database::open, which runs no scripts. The pool tests depend
 * on guard lifetimes: a reader is busy while its guard lives, and becomes poisoned when an
 * exception unwinds past that guard.
 */
#include "server/catalogue/connection.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/clock.hpp"
#include "server/catalogue/migrations.hpp"
#include "server/catalogue/pool.hpp"

namespace quillet::catalogue::db {
namespace {

using sqlite::Database;
using testing::TempFolder;

// Reads the first column of the first row, so the query has to yield one. A missing row or an
// error while stepping fails the test and returns -1, which no count can equal.
std::int64_t integer(Database& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement) << sql;
    auto value = sqlite::first_row(*statement, [](sqlite::Row& row) { return row.integer(0); });
    EXPECT_TRUE(value && *value) << sql;
    return value && *value ? **value : -1;
}

// Unlike integer, a missing row is not reported here: it comes back as the empty string and shows
// up in the caller's comparison.
std::string text(Database& db, const std::string& sql) {
    auto statement = db.prepare(sql);
    EXPECT_TRUE(statement) << sql;
    auto value = sqlite::first_row(*statement, [](sqlite::Row& row) { return row.text(0); });
    return value && *value ? **value : "";
}

// A database file brought to `version` by the first scripts, as an older build left it.
Database at_version(const std::filesystem::path& path, std::size_t version) {
    auto db = Database::open(path, Database::Mode::create);
    EXPECT_TRUE(db);
    // Scripts are stored from index 0, so version 5 means that kMigrations[0] to kMigrations[4]
    // have run.
    for (std::size_t i = 0; i < version; ++i) {
        EXPECT_TRUE(db->exec(std::string(kMigrations[i])));
    }
    // The scripts run here without open, so the version has to be stamped by hand; left at 0, the
    // file would pass for a new one and script 1 would meet its own tables.
    EXPECT_TRUE(db->exec("PRAGMA user_version = " + std::to_string(version)));
    return std::move(*db);
}

TEST(Migrations, NewFileGetsTheWholeSchemaAndTheFavouritesPlaylist) {
    TempFolder folder;
    auto db = open(folder.path() / "library.db");
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(integer(*db, "PRAGMA user_version"), 9);
    EXPECT_EQ(text(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(integer(*db, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(integer(*db, "PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(integer(*db, "PRAGMA page_size"), 8192);
    EXPECT_EQ(text(*db, "SELECT name || '/' || kind FROM playlists"), "Favorites/favorites");
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM playlists WHERE created_at = updated_at"), 1);
    for (const char* table :
         {"sources",      "artists",      "albums",      "tracks",        "track_artists",
          "genres",       "track_genres", "artwork",     "playlists",     "playlist_items",
          "play_history", "players",      "zones",       "queue_items",   "settings",
          "tracks_fts",   "tag_backups",  "id3_backups", "album_credits", "artist_about"}) {
        // The full-text table keeps its data in side tables with longer names, so the match is on
        // the exact name and one row is expected.
        EXPECT_EQ(integer(*db, std::string("SELECT count(*) FROM sqlite_master WHERE name = '") +
                                   table + "'"),
                  1)
            << table;
    }
}

TEST(Migrations, OlderDatabaseResumesAfterItsVersionAndKeepsItsRows) {
    TempFolder folder;
    const auto path = folder.path() / "library.db";
    {
        // The block closes this connection before open works on the same file.
        Database old = at_version(path, 5);
        // The rows rely on the ids SQLite gives first: the source is 1 and the track is 1, which
        // both backups point at.
        ASSERT_TRUE(old.exec(
            "INSERT INTO sources (name, root) VALUES ('m', '/m');"
            "INSERT INTO tracks (source_id, rel_path, folder, file_name, size, mtime, title, "
            "duration_ms, sample_rate, bits, channels, total_samples, flac_md5, stream_info, "
            "audio_offset, added_at) VALUES (1, 'a.flac', '', 'a.flac', 1, 1, 'A', 1, 44100, 16, "
            "2, 1, 'x', zeroblob(34), 0, 1);"
            "INSERT INTO tag_backups (track_id, created_at, rel_path, vorbis_block, pictures, "
            "written_hash) VALUES (1, 1, 'a.flac', x'00', NULL, 'h');"
            "INSERT INTO id3_backups (track_id, created_at, rel_path, id3, written_hash) "
            "VALUES (1, 1, 'a.flac', x'00', 'h')"));
    }
    auto db = open(path);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(integer(*db, "PRAGMA user_version"), 9);
    // The track was inserted without naming a format, so this value comes from the scripts and not
    // from the insert.
    EXPECT_EQ(text(*db, "SELECT format FROM tracks"), "flac");
    EXPECT_EQ(integer(*db, "SELECT cover_waiting FROM tracks"), 0);
    EXPECT_EQ(
        integer(
            *db,
            "SELECT count(*) FROM sources WHERE unsettled_from IS NULL AND unsettled_to IS NULL"),
        1);
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM album_credits"), 0);
    // Backups made before undos recorded their start read as never undone.
    EXPECT_EQ(integer(*db,
                      "SELECT count(*) FROM tag_backups, id3_backups"
                      " WHERE tag_backups.undo_begun = 0 AND id3_backups.undo_begun = 0"),
              1);
    // A file keeps the page size it was made with.
    EXPECT_EQ(integer(*db, "PRAGMA page_size"), 4096);
    // Script 1 did not run again: still exactly one favourites playlist.
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM playlists"), 1);
}

TEST(Migrations, VersionThreeRunsTheLaterScriptsInOrder) {
    TempFolder folder;
    const auto path = folder.path() / "library.db";
    { at_version(path, 3); }
    auto db = open(path);
    ASSERT_TRUE(db) << db.error().message;
    EXPECT_EQ(integer(*db, "PRAGMA user_version"), 9);
    EXPECT_EQ(integer(*db,
                      "SELECT count(*) FROM pragma_table_info('tag_backups') "
                      "WHERE name IN ('pictures', 'written_hash')"),
              2);
    EXPECT_EQ(
        integer(*db, "SELECT count(*) FROM pragma_table_info('tracks') WHERE name = 'format'"), 1);
}

TEST(Migrations, UnknownVersionsAreUsedAsTheyAre) {
    // 10 is one above the version this build writes and -1 lies below the 0 of a new file, so both
    // ends of the known range are covered.
    for (const std::int64_t version : {std::int64_t{10}, std::int64_t{-1}}) {
        TempFolder folder;
        const auto path = folder.path() / "library.db";
        {
            auto raw = Database::open(path, Database::Mode::create);
            ASSERT_TRUE(raw);
            ASSERT_TRUE(raw->exec("CREATE TABLE newer (x); PRAGMA user_version = " +
                                  std::to_string(version)));
        }
        auto db = open(path);
        ASSERT_TRUE(db) << version << ": " << db.error().message;
        EXPECT_EQ(integer(*db, "PRAGMA user_version"), version);
        EXPECT_EQ(integer(*db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 1)
            << "no script may run on version " << version;
    }
}

TEST(Migrations, FailedScriptLeavesTheLastCommittedVersion) {
    TempFolder folder;
    const auto path = folder.path() / "library.db";
    {
        // The table takes a name that script 5 needs, so that script fails when the pool opens the
        // file at version 4.
        Database old = at_version(path, 4);
        ASSERT_TRUE(old.exec("CREATE TABLE id3_backups (x)"));
    }
    auto pool = Pool::open(path, 4);
    ASSERT_FALSE(pool);
    EXPECT_NE(pool.error().message.find("id3_backups"), std::string::npos) << pool.error().message;
    // Opened directly, since db::open would try the failing script again and return an error
    // instead of a connection.
    auto db = Database::open(path, Database::Mode::existing);
    ASSERT_TRUE(db);
    EXPECT_EQ(integer(*db, "PRAGMA user_version"), 4);
    // What was committed before the failure is still there, while the format column of the later
    // schema, checked next, is absent.
    EXPECT_EQ(integer(*db,
                      "SELECT count(*) FROM pragma_table_info('tag_backups') "
                      "WHERE name = 'written_hash'"),
              1);
    EXPECT_EQ(
        integer(*db, "SELECT count(*) FROM pragma_table_info('tracks') WHERE name = 'format'"), 0);
}

TEST(Schema, ConstraintsHoldAsTheCatalogueReliesOnThem) {
    TempFolder folder;
    auto db = open(folder.path() / "library.db");
    ASSERT_TRUE(db);
    // The scripts have already made the favourites playlist with id 1, so the new playlist is 2,
    // the id used for its item and for the delete below.
    ASSERT_TRUE(db->exec(
        "INSERT INTO sources (name, root) VALUES ('m', '/m');"
        "INSERT INTO artists (name) VALUES ('Björk Band');"
        "INSERT INTO tracks (source_id, rel_path, folder, file_name, size, mtime, title, "
        "duration_ms, sample_rate, bits, channels, total_samples, flac_md5, stream_info, "
        "audio_offset, added_at) VALUES (1, 'a.flac', '', 'a.flac', 1, 1, 'Abcdef', 1, 44100, 16, "
        "2, 1, 'x', zeroblob(34), 0, 1);"
        "INSERT INTO tracks_fts (rowid, title) VALUES (1, 'Abcdef');"
        "INSERT INTO playlists (name, kind, created_at, updated_at) VALUES ('p', 'manual', 1, 1);"
        "INSERT INTO playlist_items VALUES (2, 0, 1);"
        "INSERT INTO play_history (track_id, zone_id, played_at, completion) VALUES (1, 'z', 1, "
        "1)"));

    // Names that differ only in ASCII case are one artist.
    EXPECT_FALSE(db->exec("INSERT INTO artists (name) VALUES ('BJöRK BAND')"));
    // Trigrams need three characters.
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH '\"cd\"'"), 0);
    // Abcdef holds the trigrams abc, bcd, cde and def, and the match ignores case, so CDE finds
    // the row.
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH '\"CDE\"'"), 1);
    // A played track cannot be deleted; a deleted playlist takes its items.
    EXPECT_FALSE(db->exec("DELETE FROM tracks WHERE id = 1"));
    // SQLite cascades a delete only with foreign_keys on, which open sets for this connection.
    ASSERT_TRUE(db->exec("DELETE FROM playlists WHERE id = 2"));
    EXPECT_EQ(integer(*db, "SELECT count(*) FROM playlist_items"), 0);
}

TEST(Pool, ZeroReadersMeansOne) {
    TempFolder folder;
    auto pool = Pool::open(folder.path() / "library.db", 0);
    ASSERT_TRUE(pool);
    EXPECT_EQ(pool->reader_count(), 1u);
}

TEST(Pool, WriterAndEveryReaderShareTheSettings) {
    TempFolder folder;
    auto pool = Pool::open(folder.path() / "library.db", 2);
    ASSERT_TRUE(pool);
    // All three guards are held at once, so the two reads have to give different connections. Were
    // the first released before the second read, reader 0 would be handed out twice.
    auto writer = pool->write();
    auto first = pool->read();
    auto second = pool->read();
    for (Database* db : {&*writer, &*first, &*second}) {
        EXPECT_EQ(text(*db, "PRAGMA journal_mode"), "wal");
        EXPECT_EQ(integer(*db, "PRAGMA synchronous"), 1);
        EXPECT_EQ(integer(*db, "PRAGMA foreign_keys"), 1);
        // In milliseconds, so a connection waits up to 10 seconds for a lock.
        EXPECT_EQ(integer(*db, "PRAGMA busy_timeout"), 10000);
        // 256 MiB, as 256 * 1024 * 1024 = 268435456.
        EXPECT_EQ(integer(*db, "PRAGMA mmap_size"), 268435456);
        // A negative cache size counts KiB instead of pages: 16384 KiB is 16 MiB.
        EXPECT_EQ(integer(*db, "PRAGMA cache_size"), -16384);
        EXPECT_EQ(integer(*db, "PRAGMA temp_store"), 2);  // memory
    }
}

TEST(Pool, ReadersAreTheLowestFreeOneElseRoundRobin) {
    TempFolder folder;
    auto pool = Pool::open(folder.path() / "library.db", 3);
    ASSERT_TRUE(pool);
    {
        // Both guards end with the block, which is why the read after it gets reader 0 again.
        auto first = pool->read();
        auto second = pool->read();
        EXPECT_EQ(first.index(), 0u);
        EXPECT_EQ(second.index(), 1u);
    }
    EXPECT_EQ(pool->read().index(), 0u);

    // Every reader busy: a caller waits until the reader its turn names is free.
    std::vector<std::optional<Pool::Guard>> held(3);
    for (auto& guard : held)
        guard.emplace(pool->read());
    std::atomic<int> got{-1};
    // With no reader free, read falls back to its turn counter. The reads above found free readers
    // and left it at 0, so this thread waits for reader 0.
    std::thread waiter([&] { got = static_cast<int>(pool->read().index()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(got.load(), -1);
    // Only reader 0 is released: a waiter that had picked reader 1 or 2 would stay blocked and
    // join would not return.
    held[0].reset();
    waiter.join();
    EXPECT_EQ(got.load(), 0);
}

TEST(Pool, FallbackTakesReadersInTurn) {
    TempFolder folder;
    auto pool = Pool::open(folder.path() / "library.db", 3);
    ASSERT_TRUE(pool);
    // Poison every reader, so that each read goes to the fallback: the k-th fallback since the
    // pool opened takes reader k modulo 3.
    try {
        // The guards are declared inside the try block, so the throw destroys them during
        // unwinding; leaving the block normally would not poison the readers.
        std::vector<std::optional<Pool::Guard>> held(3);
        for (auto& guard : held)
            guard.emplace(pool->read());
        throw std::runtime_error("failed while holding every reader");
    } catch (const std::runtime_error&) {
    }
    // Each guard is released at the end of its statement, so none of these reads waits. A clean
    // use does not lift the poison: otherwise the second read would get reader 0 again as the
    // lowest usable one.
    std::vector<std::size_t> turns;
    for (int k = 0; k < 5; ++k)
        turns.push_back(pool->read().index());
    EXPECT_EQ(turns, (std::vector<std::size_t>{0, 1, 2, 0, 1}));
}

TEST(Pool, PoisonedReaderIsSkippedUntilTheFallbackPointsAtIt) {
    TempFolder folder;
    auto pool = Pool::open(folder.path() / "library.db", 2);
    ASSERT_TRUE(pool);
    try {
        auto guard = pool->read();
        ASSERT_EQ(guard.index(), 0u);
        throw std::runtime_error("operation failed while holding reader 0");
    } catch (const std::runtime_error&) {
    }
    // Reader 0 is free again but poisoned, so the lowest usable reader is 1. The temporary guard
    // is released at once, which lets the next read take reader 1 as well.
    EXPECT_EQ(pool->read().index(), 1u);
    // With reader 1 busy, the fallback's counter (starting at 0) hands out poisoned reader 0.
    auto busy = pool->read();
    EXPECT_EQ(busy.index(), 1u);
    EXPECT_EQ(pool->read().index(), 0u);
    // The writer is handed out whatever happened before.
    try {
        auto writer = pool->write();
        throw std::runtime_error("failed write");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(pool->write()->exec("INSERT INTO settings VALUES ('k', '1')"));
}

TEST(Clock, TimesBeforeTheEpochReadAsZero) {
    using namespace std::chrono;
    // A day before the epoch is -86400 seconds, which is raised to 0.
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point(seconds(-86400))), 0);
    // The 999 milliseconds are cut off, not rounded up.
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point(milliseconds(1'700'000'000'999))),
              1'700'000'000);
    // The real clock is read here, so only a lower bound can be checked.
    EXPECT_GT(now(), 1'600'000'000);
}

}  // namespace
}  // namespace quillet::catalogue::db
