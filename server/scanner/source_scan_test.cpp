#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <future>
#include <stop_token>
#include <string>
#include <thread>

#include "core/log/log.hpp"
#include "formats/audio_fixture.hpp"
#include "lib/sqlite/statement.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/catalogue/scan_rows.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/scanner/source_scan.hpp"

namespace quillet::scanner {
namespace {

namespace fs = std::filesystem;
using testing::query;
using testing::query_integer;
using testing::Rows;
using testing::write_flac;

struct Counts {
    bool online = true;
    std::int64_t filesSeen = 0, added = 0, updated = 0, moved = 0, missing = 0, failed = 0;
};

void expect_counts(const model::ScanReport& report, const Counts& c) {
    EXPECT_EQ(report.online, c.online);
    EXPECT_EQ(report.filesSeen, c.filesSeen);
    EXPECT_EQ(report.added, c.added);
    EXPECT_EQ(report.updated, c.updated);
    EXPECT_EQ(report.moved, c.moved);
    EXPECT_EQ(report.missing, c.missing);
    EXPECT_EQ(report.failed, c.failed);
}

testing::Tags titled(const std::string& title) {
    return {{"TITLE", title}, {"ARTIST", "Artist"}, {"ALBUM", "Album"}};
}

class SourceScan : public ::testing::Test {
  protected:
    fs::path at(const std::string& rel_path) { return music.music / rel_path; }
    Rows rows(const std::string& sql) { return query(music.library(), sql); }

    testing::MusicLibrary music;
};

TEST_F(SourceScan, AddsNewFilesThenLeavesUnchangedOnesAlone) {
    write_flac(at("A/1.flac"), titled("One"), 1);
    write_flac(at("A/2.flac"), titled("Two"), 2);
    write_flac(at("B/3.flac"), titled("Three"), 3);
    const auto first = music.scan();
    expect_counts(first, {.filesSeen = 3, .added = 3});
    EXPECT_EQ(first.sourceId, music.source);
    EXPECT_EQ(rows("SELECT online, last_scan_at IS NOT NULL FROM sources"), (Rows{{"1", "1"}}));
    EXPECT_EQ(
        rows("SELECT rel_path, title, available FROM tracks ORDER BY rel_path"),
        (Rows{{"A/1.flac", "One", "1"}, {"A/2.flac", "Two", "1"}, {"B/3.flac", "Three", "1"}}));

    // A quick scan never opens an unchanged file: a tag changed in place, with the file's size
    // and time kept, goes unnoticed until a full scan.
    const auto time = testing::mtime_of(at("A/1.flac"));
    const auto size = fs::file_size(at("A/1.flac"));
    testing::retag(at("A/1.flac"), {{"TITLE", "Uno"}});
    testing::set_mtime(at("A/1.flac"), time);
    ASSERT_EQ(fs::file_size(at("A/1.flac")), size);
    expect_counts(music.scan(), {.filesSeen = 3});
    EXPECT_EQ(rows("SELECT title FROM tracks WHERE rel_path = 'A/1.flac'"), (Rows{{"One"}}));

    const auto id = music.track_id("A/1.flac");
    expect_counts(music.scan(true), {.filesSeen = 3, .updated = 3});
    EXPECT_EQ(rows("SELECT title FROM tracks WHERE rel_path = 'A/1.flac'"), (Rows{{"Uno"}}));
    EXPECT_EQ(music.track_id("A/1.flac"), id);

    // A new time alone is enough to read a file again.
    const auto two = music.track_id("A/2.flac");
    testing::set_mtime(at("A/2.flac"), time + 10);
    expect_counts(music.scan(), {.filesSeen = 3, .updated = 1});
    EXPECT_EQ(music.track_id("A/2.flac"), two);
    EXPECT_EQ(rows("SELECT count(*) FROM tracks"), (Rows{{"3"}}));
}

// Times are whole seconds: a file rewritten at its old size in the second its scan read it
// looks unchanged. The next scan reads a file whose time lies within the last scan's times again,
// and counts it in nothing when it comes out as it was.
TEST_F(SourceScan, AFileRewrittenInTheSecondItWasReadIsReadAgain) {
    write_flac(at("A/1.flac"), titled("One"), 1);
    write_flac(at("A/2.flac"), titled("Two"), 2);
    expect_counts(music.scan(), {.filesSeen = 2, .added = 2});
    // Dates the file now and scans, until the scan began in that very second (the clock may
    // tick between the two).
    const auto read_in_its_second = [&] {
        for (int attempt = 0; attempt < 10; ++attempt) {
            const std::int64_t now = catalogue::db::now();
            testing::set_mtime(at("A/1.flac"), now);
            music.scan();
            const auto times = catalogue::unsettled_times(music.library(), music.source);
            if (times && times->contains(now)) return now;
        }
        ADD_FAILURE() << "no scan began in the second of its file";
        return std::int64_t{0};
    };

    // Read again, found as it was: no count.
    read_in_its_second();
    expect_counts(music.scan(), {.filesSeen = 2});

    // Rewritten by metaflac in the same second, at the same size: caught.
    const auto second = read_in_its_second();
    const auto size = fs::file_size(at("A/1.flac"));
    testing::retag(at("A/1.flac"), {{"TITLE", "Uno"}});
    testing::set_mtime(at("A/1.flac"), second);
    ASSERT_EQ(fs::file_size(at("A/1.flac")), size);
    expect_counts(music.scan(), {.filesSeen = 2, .updated = 1});
    EXPECT_EQ(rows("SELECT title FROM tracks ORDER BY rel_path"), (Rows{{"Uno"}, {"Two"}}));
}

// A file dated in the future (touched, copied from a clock that runs ahead) is read once for its
// new time, and then left alone like any other.
TEST_F(SourceScan, AFileDatedInTheFutureIsReadOnce) {
    write_flac(at("A/1.flac"), titled("One"), 1);
    write_flac(at("A/2.flac"), titled("Two"), 2);
    expect_counts(music.scan(), {.filesSeen = 2, .added = 2});
    const auto id = music.track_id("A/1.flac");
    const auto future = static_cast<std::int64_t>(::time(nullptr)) + 100;
    testing::set_mtime(at("A/1.flac"), future);
    expect_counts(music.scan(), {.filesSeen = 2, .updated = 1});
    expect_counts(music.scan(), {.filesSeen = 2});
    // Not even opened: bytes that are no FLAC at all, at the same size and time, go unnoticed.
    const auto size = fs::file_size(at("A/1.flac"));
    formats::testing::write_file(at("A/1.flac"), std::vector<std::uint8_t>(size, 0));
    testing::set_mtime(at("A/1.flac"), future);
    expect_counts(music.scan(), {.filesSeen = 2});
    EXPECT_EQ(music.track_id("A/1.flac"), id);
}

TEST_F(SourceScan, FollowsRenamedFilesAndMarksDeletedOnesMissingUntilTheyReturn) {
    write_flac(at("A/1.flac"), titled("One"), 1);
    write_flac(at("A/2.flac"), titled("Two"), 2);
    music.scan();
    const auto one = music.track_id("A/1.flac");
    const auto two = music.track_id("A/2.flac");

    fs::create_directories(at("B"));
    fs::rename(at("A/1.flac"), at("B/renamed.flac"));
    expect_counts(music.scan(), {.filesSeen = 2, .moved = 1});
    EXPECT_EQ(rows("SELECT id, rel_path, folder, file_name, available FROM tracks WHERE id = " +
                   std::to_string(one)),
              (Rows{{std::to_string(one), "B/renamed.flac", "B", "renamed.flac", "1"}}));

    fs::rename(at("A/2.flac"), at("kept-aside"));
    expect_counts(music.scan(), {.filesSeen = 1, .missing = 1});
    EXPECT_FALSE(music.available("A/2.flac"));

    fs::rename(at("kept-aside"), at("A/2.flac"));
    expect_counts(music.scan(), {.filesSeen = 2, .updated = 1});
    EXPECT_TRUE(music.available("A/2.flac"));
    EXPECT_EQ(music.track_id("A/2.flac"), two);
}

TEST_F(SourceScan, MatchesMovesByAudioIdentityOnly) {
    write_flac(at("gone.flac"), titled("Gone"), 1);
    write_flac(at("nomd5.flac"), titled("No MD5"), 2);
    // A FLAC encoder that did not compute an MD5 leaves zeros: nothing to match by.
    auto bytes = formats::testing::read_file(at("nomd5.flac"));
    std::fill(bytes.begin() + 26, bytes.begin() + 42, 0);
    formats::testing::write_file(at("nomd5.flac"), bytes);
    music.scan();
    const auto gone = music.track_id("gone.flac");

    // Two copies of the vanished file's audio: the first in path order takes its row.
    fs::rename(at("gone.flac"), at("copy-a.flac"));
    fs::copy_file(at("copy-a.flac"), at("copy-b.flac"));
    fs::rename(at("nomd5.flac"), at("nomd5-renamed.flac"));
    expect_counts(music.scan(), {.filesSeen = 3, .added = 2, .moved = 1, .missing = 1});
    EXPECT_EQ(music.track_id("copy-a.flac"), gone);
    EXPECT_FALSE(music.available("nomd5.flac"));
}

// A file that is back at its own path keeps its row; a copy of its audio elsewhere is a new
// track, not that file moved (which would leave the returning file without a row).
TEST_F(SourceScan, AFileBackAtItsOwnPathIsNotTakenByACopyElsewhere) {
    write_flac(at("a.flac"), titled("A"), 1);
    write_flac(at("b.flac"), titled("B"), 2);
    write_flac(at("c.flac"), titled("C"), 3);
    music.scan();
    const auto a = music.track_id("a.flac");
    const auto b = music.track_id("b.flac");
    fs::rename(at("a.flac"), at("a.aside"));
    fs::rename(at("b.flac"), at("b.aside"));
    expect_counts(music.scan(), {.filesSeen = 1, .missing = 2});

    // a.flac comes back unchanged, b.flac comes back with a new time; both have a copy elsewhere.
    fs::rename(at("a.aside"), at("a.flac"));
    fs::rename(at("b.aside"), at("b.flac"));
    testing::set_mtime(at("b.flac"), 1600000000);
    fs::copy_file(at("a.flac"), at("0-copy-of-a.flac"));
    fs::copy_file(at("b.flac"), at("0-copy-of-b.flac"));
    expect_counts(music.scan(), {.filesSeen = 5, .added = 2, .updated = 2});
    EXPECT_EQ(music.track_id("a.flac"), a);
    EXPECT_EQ(music.track_id("b.flac"), b);
    EXPECT_EQ(rows("SELECT count(*) FROM tracks WHERE available = 1"), (Rows{{"5"}}));
}

TEST_F(SourceScan, AnUnreadableOrSuddenlyEmptySourceGoesOfflineAndKeepsItsRows) {
    write_flac(at("A/1.flac"), titled("One"));
    music.scan();
    const auto before = rows("SELECT * FROM tracks");
    music.catalogue.write.exec("UPDATE sources SET last_scan_at = 1");

    const fs::path aside = music.music.string() + ".unmounted";
    fs::rename(music.music, aside);
    expect_counts(music.scan(), {.online = false});
    EXPECT_EQ(rows("SELECT online, last_scan_at FROM sources"), (Rows{{"0", "1"}}));
    EXPECT_EQ(rows("SELECT * FROM tracks"), before);
    // The times the scan opened as it started are ended, not left open.
    EXPECT_EQ(rows("SELECT unsettled_from <= unsettled_to FROM sources"), (Rows{{"1"}}));

    fs::create_directories(music.music);  // mounted, but empty
    expect_counts(music.scan(), {.online = false});
    EXPECT_EQ(music.library().last_scans().back().report.online, false);

    fs::remove(music.music);
    fs::rename(aside, music.music);
    expect_counts(music.scan(), {.filesSeen = 1});
    EXPECT_EQ(rows("SELECT online, last_scan_at > 1 FROM sources"), (Rows{{"1", "1"}}));
}

TEST_F(SourceScan, AnEmptyFolderWhoseRowsAreAllMissingScansNormally) {
    write_flac(at("1.flac"), titled("One"), 1);
    write_flac(at("2.flac"), titled("Two"), 2);
    music.scan();
    fs::remove(at("1.flac"));
    music.scan();  // 2.flac still there: 1.flac is missing
    fs::remove(at("2.flac"));
    music.catalogue.write.exec("UPDATE tracks SET available = 0");
    expect_counts(music.scan(), {.missing = 2});
}

// What a scan's failure leaves: an error level line with the error (a full data disk used to stop
// a scan without a word), no summary, and the scan state released.
TEST_F(SourceScan, AnUnknownSourceFailsWithoutASummaryAndReleasesTheScanState) {
    log::init();
    ::testing::internal::CaptureStdout();
    auto report = scan_source(music.library(), 9999, false);
    log::get("scanner")->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), sqlite::no_row_error());
    EXPECT_NE(out.find("error scanner: scan failed source=9999 error=" +
                       sqlite::no_row_error().message + "\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(music.library().last_scans().empty());
    EXPECT_FALSE(music.library().scan_progress());
    EXPECT_FALSE(music.library().is_scanning());
}

// A stop (the server's SIGTERM) ends the scan with "scan stopped" before anything is concluded
// from a walk or reading it did not finish: no file counts as missing, the source stays online.
TEST_F(SourceScan, AStoppedScanEndsWithoutMarkingAnythingMissingOrOffline) {
    write_flac(at("A/1.flac"), titled("One"), 1);
    write_flac(at("A/2.flac"), titled("Two"), 2);
    music.scan();
    fs::remove(at("A/2.flac"));
    write_flac(at("B/3.flac"), titled("Three"), 3);
    std::stop_source stop;
    stop.request_stop();
    log::init();
    ::testing::internal::CaptureStdout();
    auto report = scan_source(music.library(), music.source, false, stop.get_token());
    log::get("scanner")->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(report);
    EXPECT_TRUE(is_scan_stopped(report.error())) << report.error().message;
    EXPECT_EQ(report.error().message, "scan stopped");
    EXPECT_NE(out.find("info scanner: scan stopped source=" + std::to_string(music.source)),
              std::string::npos)
        << out;
    EXPECT_EQ(rows("SELECT rel_path, available FROM tracks ORDER BY rel_path"),
              (Rows{{"A/1.flac", "1"}, {"A/2.flac", "1"}}));
    EXPECT_EQ(rows("SELECT online FROM sources"), (Rows{{"1"}}));
    EXPECT_EQ(rows("SELECT unsettled_from <= unsettled_to FROM sources"), (Rows{{"1"}}));
    EXPECT_EQ(music.library().last_scans().size(), 1u);  // the first scan's
    EXPECT_FALSE(music.library().is_scanning());

    expect_counts(music.scan(), {.filesSeen = 2, .added = 1, .missing = 1});
}

// A cover file of any claimed size (here a sparse one of 1 TiB) was read whole: the allocation
// failed and, on a reader thread, ended the server. Cover files above the largest picture a FLAC
// file can hold are left aside; the tracks are read without them.
TEST_F(SourceScan, AHugeFolderCoverIsLeftAsideAndTheTracksAreRead) {
    write_flac(at("A/1.flac"), titled("One"), 1);
    write_flac(at("A/2.flac"), titled("Two"), 2);
    formats::testing::write_file(at("A/cover.jpg"), formats::testing::Bytes(16, 0xFF));
    fs::resize_file(at("A/cover.jpg"), 1ull << 40);
    log::init();
    ::testing::internal::CaptureStdout();
    const auto report = music.scan();
    log::get("scanner")->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    expect_counts(report, {.filesSeen = 2, .added = 2});
    EXPECT_EQ(rows("SELECT rel_path, artwork_hash IS NULL FROM tracks ORDER BY rel_path"),
              (Rows{{"A/1.flac", "1"}, {"A/2.flac", "1"}}));
    EXPECT_NE(out.find("warning scanner: folder cover too large, left aside path=" +
                       at("A/cover.jpg").string() + " bytes=1099511627776"),
              std::string::npos)
        << out;
}

TEST_F(SourceScan, CountsUnreadableFilesAndReportsProgressAndSummary) {
    write_flac(at("album/000.flac"), titled("Track"));
    for (int i = 1; i < 250; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "album/%03d.flac", i);
        fs::copy_file(at("album/000.flac"), at(name));
        testing::set_mtime(at(name), testing::mtime_of(at("album/000.flac")));
    }
    formats::testing::write_file(at("album/137.flac"), formats::testing::Bytes(5000, 'x'));
    const auto report = music.scan();
    expect_counts(report, {.filesSeen = 250, .added = 249, .failed = 1});
    EXPECT_EQ(rows("SELECT count(*) FROM tracks WHERE rel_path = 'album/137.flac'"), (Rows{{"0"}}));
    const auto summaries = music.library().last_scans();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].report.added, 249);
    EXPECT_FALSE(summaries[0].full);
    EXPECT_FALSE(music.library().scan_progress());
    EXPECT_FALSE(music.library().is_scanning());

    // The unreadable file is tried again at every scan until it can be read.
    expect_counts(music.scan(), {.filesSeen = 250, .failed = 1});
    write_flac(at("album/137.flac"), titled("Track"));
    expect_counts(music.scan(), {.filesSeen = 250, .added = 1});
}

// The writer lets its log grow while the batches are written; whatever way the batches end, it
// is back to SQLite's usual checkpoint threshold afterwards, and what was committed stays.
// A scan of several batches checkpoints on a thread of its own and puts off search-index merging;
// both settings come back even when a batch fails.
TEST_F(SourceScan, PutsTheWritersCheckpointAndMergeSettingsBackAfterTheBatches) {
    const auto threshold = [&] {
        auto db = music.library().pool().write();
        auto statement = db->prepare("PRAGMA wal_autocheckpoint");
        EXPECT_TRUE(statement && statement->step().value_or(false));
        return statement->row().integer(0);
    };
    write_flac(at("album/000.flac"), titled("Track"));
    for (int i = 1; i < 150; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "album/%03d.flac", i);
        fs::copy_file(at("album/000.flac"), at(name));
        testing::set_mtime(at(name), testing::mtime_of(at("album/000.flac")));
    }
    // The second batch fails on its first new row.
    {
        auto db = music.library().pool().write();
        ASSERT_TRUE(
            db->exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON tracks "
                     "WHEN (SELECT count(*) FROM tracks) >= 100 "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    auto failed = scan_source(music.library(), music.source, false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "refused");
    EXPECT_EQ(threshold(), 1000);
    EXPECT_EQ(rows("SELECT v FROM tracks_fts_config WHERE k = 'automerge'"), (Rows{{"4"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM tracks"), (Rows{{"100"}}));

    {
        auto db = music.library().pool().write();
        ASSERT_TRUE(db->exec("DROP TRIGGER refuse"));
    }
    expect_counts(music.scan(), {.filesSeen = 150, .added = 50});
    EXPECT_EQ(threshold(), 1000);
    expect_counts(music.scan(true), {.filesSeen = 150, .updated = 150});
    EXPECT_EQ(threshold(), 1000);
    EXPECT_EQ(rows("SELECT v FROM tracks_fts_config WHERE k = 'automerge'"), (Rows{{"4"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH '\"track\"'"),
              (Rows{{"150"}}));
}

TEST_F(SourceScan, DoesNotMatchMovesAcrossSources) {
    const fs::path other = music.catalogue.folder.path() / "other";
    fs::create_directories(other);
    const auto second = testing::MusicLibrary::add(music.library(), other);
    write_flac(at("song.flac"), titled("Song"), 1);
    music.scan();
    fs::rename(at("song.flac"), other / "song.flac");
    write_flac(at("stay.flac"), titled("Stay"), 2);
    music.scan();
    auto report = scan_source(music.library(), second, false);
    ASSERT_TRUE(report);
    expect_counts(*report, {.filesSeen = 1, .added = 1});
    EXPECT_EQ(rows("SELECT source_id = " + std::to_string(second) +
                   ", available FROM tracks WHERE title = 'Song' ORDER BY id"),
              (Rows{{"0", "0"}, {"1", "1"}}));
    // Both sources have a summary, the lower id first.
    const auto summaries = music.library().last_scans();
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].report.sourceId, music.source);
}

TEST_F(SourceScan, SettlesAlbumsAfterEachScan) {
    fs::create_directories(at("Mix"));
    formats::testing::make_image(at("Mix/cover.jpg"), 32, 32);
    write_flac(at("Mix/1.flac"),
               {{"TITLE", "1"}, {"ARTIST", "A"}, {"ALBUM", "Mix"}, {"GENRE", "Rock"}}, 1);
    write_flac(at("Mix/2.flac"), {{"TITLE", "2"}, {"ARTIST", "A"}, {"ALBUM", "Mix"}}, 2);
    write_flac(at("Mix/3.flac"), {{"TITLE", "3"}, {"ARTIST", "B"}, {"ALBUM", "Mix"}}, 3);
    music.scan();
    const auto cover =
        quillet::artwork::ArtworkStore::hash(formats::testing::read_file(at("Mix/cover.jpg")));
    EXPECT_EQ(rows("SELECT al.title, ar.name, al.artwork_hash FROM albums al "
                   "JOIN artists ar ON ar.id = al.album_artist_id"),
              (Rows{{"Mix", "Various Artists", cover}}));
    EXPECT_EQ(rows("SELECT origin, width FROM artwork"), (Rows{{"folder", "32"}}));

    // B's track leaves the album for another: the album turns back to A, the emptied genre
    // goes, and "Various Artists", now unused, goes too.
    for (const auto& [file, tags] : std::vector<std::pair<std::string, testing::Tags>>{
             {"Mix/3.flac", {{"ALBUM", "Elsewhere"}}}, {"Mix/1.flac", {{"GENRE", "Jazz"}}}}) {
        const auto time = testing::mtime_of(at(file));
        testing::retag(at(file), tags);
        testing::set_mtime(at(file), time + 5);
    }
    expect_counts(music.scan(), {.filesSeen = 3, .updated = 2});
    EXPECT_EQ(rows("SELECT al.title, ar.name FROM albums al JOIN artists ar "
                   "ON ar.id = al.album_artist_id ORDER BY al.title"),
              (Rows{{"Elsewhere", "B"}, {"Mix", "A"}}));
    EXPECT_EQ(rows("SELECT name FROM genres"), (Rows{{"Jazz"}}));
    EXPECT_EQ(rows("SELECT count(*) FROM artists WHERE name = 'Various Artists'"), (Rows{{"0"}}));
}

// A rewrite killed before its rename leaves its temporary copy, as large as the music file; the
// next scan of the source removes such copies once they are abandoned (see rewrite_leftovers),
// but not while a rewrite runs, whose copy it may be. Files of the user's named like them stay.
TEST_F(SourceScan, RemovesTheCopiesOfInterruptedRewrites) {
    write_flac(at("A/1.flac"), titled("One"));
    const auto copy = formats::testing::read_file(at("A/1.flac"));
    const std::vector<std::string> leftovers = {"A/.quillet-tmp-Ab3xY9", ".quillet-tmp-000000"};
    const std::vector<std::string> others = {"A/.quillet-tmp-short", "A/.quillet-tmp-Ab3xY!",
                                             "A/quillet-tmp-Ab3xY9", "A/.quillet-tmp-F0lder/x",
                                             "A/sub/.quillet-tmp-notes1"};
    const auto long_ago = static_cast<std::int64_t>(std::time(nullptr)) - 3600;
    for (const auto& name : leftovers) {
        formats::testing::write_file(at(name), copy);
        testing::set_mtime(at(name), long_ago);
    }
    fs::create_directories(at("A/.quillet-tmp-F0lder"));
    fs::create_directories(at("A/sub"));
    for (const auto& name : others) {
        formats::testing::write_file(at(name), copy);
        testing::set_mtime(at(name), long_ago);
    }
    formats::testing::write_file(
        at("A/sub/.quillet-tmp-notes1"),
        formats::testing::Bytes{'m', 'y', ' ', 'n', 'o', 't', 'e', 's', '\n'});
    testing::set_mtime(at("A/sub/.quillet-tmp-notes1"), long_ago);
    const auto present = [&](const std::vector<std::string>& names) {
        return std::ranges::count_if(names, [&](const auto& name) { return fs::exists(at(name)); });
    };

    {
        std::promise<void> held;
        std::promise<void> release;
        std::thread rewrite([&] {
            auto lock = music.library().lock_tag_writes();
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        music.scan();
        EXPECT_EQ(present(leftovers), 2);
        release.set_value();
        rewrite.join();
    }
    expect_counts(music.scan(), {.filesSeen = 1});
    EXPECT_EQ(present(leftovers), 0);
    EXPECT_EQ(present(others), 5);
}

}  // namespace
}  // namespace quillet::scanner
