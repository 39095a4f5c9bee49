// The first scan of a source without rows holds its search rows and, in a catalogue without
// tracks, its secondary indexes back until after its batches: the catalogue must end exactly as
// when every batch keeps them up itself.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <stop_token>
#include <string>
#include <thread>

#include "formats/audio_fixture.hpp"
#include "server/catalogue/album_query.hpp"
#include "server/catalogue/artist_query.hpp"
#include "server/catalogue/held_scan_upkeep.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/scanner/source_scan.hpp"

namespace quillet::scanner {
namespace {

namespace fs = std::filesystem;
using testing::query;
using testing::query_integer;
using testing::Rows;
using testing::Tags;
using testing::write_flac;

// Every row of every table the scan writes and of the search index, each value in its SQL
// literal form, and the schema's entries (without the pages they start at). Left out: the times
// ("..._at" and "unsettled_..." columns), which differ between two catalogues by the clock, and the
// settings (the server's own id).
std::map<std::string, Rows> dump(catalogue::Library& library) {
    std::map<std::string, Rows> tables;
    tables["schema"] = query(library,
                             "SELECT type, name, tbl_name, sql FROM sqlite_schema "
                             "ORDER BY name");
    const auto names = query(library,
                             "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT "
                             "LIKE 'sqlite_%' AND name NOT LIKE 'tracks_fts%' AND name != "
                             "'settings'");
    for (const auto& name : names) {
        std::string columns;
        for (const auto& column :
             query(library, "SELECT name FROM pragma_table_info('" + name[0] + "')")) {
            if (column[0].ends_with("_at") || column[0].starts_with("unsettled_")) continue;
            columns += (columns.empty() ? "quote(" : ", quote(") + column[0] + ")";
        }
        tables[name[0]] =
            query(library, "SELECT " + columns + " FROM " + name[0] + " ORDER BY rowid");
    }
    tables["tracks_fts"] = query(library,
                                 "SELECT rowid, quote(title), quote(artist), quote(album), "
                                 "quote(composer) FROM tracks_fts ORDER BY rowid");
    return tables;
}

void expect_same(const std::map<std::string, Rows>& held, const std::map<std::string, Rows>& rows) {
    ASSERT_EQ(held.size(), rows.size());
    for (const auto& [table, content] : rows) {
        EXPECT_EQ(held.at(table), content) << "table " << table;
    }
}

// A library of three batches, with what makes rows differ: album artists and
// compilations, several artists, composers and genres, untagged files named with and without
// numbers, embedded and folder covers, a file that cannot be read, a nested folder and names
// outside ASCII.
void make_varied_library(const fs::path& music) {
    fs::create_directories(music / "Covers");
    fs::create_directories(music / "Broken");
    formats::testing::make_image(music / "Covers/cover.jpg", 40, 30);
    formats::testing::make_image(music / "picture.jpg", 24, 24);
    for (int album = 0; album < 21; ++album) {
        const std::string artist = "Artist " + std::to_string(album % 7);
        const std::string title =
            album % 5 == 0 ? "Grüße " + std::to_string(album) : "Album " + std::to_string(album);
        const fs::path folder = music / artist / title;
        for (int track = 1; track <= 10; ++track) {
            Tags tags;
            if (album % 9 != 4) {
                tags = {{"TITLE", "Song " + std::to_string(track)},
                        {"ALBUM", title},
                        {"TRACKNUMBER", std::to_string(track)},
                        {"GENRE", track % 2 == 0 ? "Rock" : "rock"},
                        {"DATE", std::to_string(1970 + album)}};
                if (album % 4 == 1) {
                    tags.emplace_back("ARTIST", "Guest " + std::to_string(track % 3));
                } else {
                    tags.emplace_back("ALBUMARTIST", artist);
                    tags.emplace_back("ARTIST", artist);
                }
                if (track % 3 == 0) tags.emplace_back("ARTISTS", artist + "; Friend");
                if (track % 4 == 0) tags.emplace_back("COMPOSER", "Bach; Händel");
                if (track == 2) tags.emplace_back("GENRE", "Jazz");
            }
            const std::string name = (track % 6 == 0 ? std::to_string(track) + ") "
                                                     : "0" + std::to_string(track) + " - ") +
                                     "Track.flac";
            write_flac(folder / name, tags, (album + track) % 4);
        }
        if (album % 8 == 2) fs::copy_file(music / "Covers/cover.jpg", folder / "cover.jpg");
        if (album % 8 == 6) {
            testing::embed_picture(folder / "01 - Track.flac", music / "picture.jpg");
            // Back in the past like the files written above: a file changed in the second a
            // scan starts is read again by the next, which the tests would count.
            testing::set_mtime(folder / "01 - Track.flac", 1'700'000'000);
        }
    }
    write_flac(music / "Loose.flac", {{"TITLE", "Loose"}});
    formats::testing::write_file(music / "Broken/Bad.flac", formats::testing::Bytes(64, 0x42));
}

class HeldUpkeep : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { make_varied_library(library_folder()); }
    static void TearDownTestSuite() { fs::remove_all(library_folder()); }
    static fs::path library_folder() {
        // Each test may run in a process of its own, at the same time as the others.
        return fs::path(::testing::TempDir()) /
               ("quillet-held-upkeep-library-" + std::to_string(::getpid()));
    }

    // A fresh catalogue with the shared library as its one source.
    struct Catalogue {
        catalogue::testing::OpenCatalogue catalogue;
        std::int64_t source = testing::MusicLibrary::add(*catalogue.library, library_folder());
        catalogue::Library& library() { return *catalogue.library; }
        model::ScanReport scan(bool full, ScanOptions options = {}) {
            auto report = scan_source(library(), source, full, {}, options);
            if (!report) throw std::runtime_error("scan failed: " + report.error().message);
            return *report;
        }
    };
};

TEST_F(HeldUpkeep, AFirstScanAndAFullRescanEndAsWithUpkeepInEveryBatch) {
    Catalogue held;
    Catalogue row_by_row;
    const auto first = held.scan(false);
    EXPECT_EQ(first.added, 211);
    EXPECT_EQ(first.failed, 1);
    row_by_row.scan(false, {.hold_first_scan_upkeep = false});
    expect_same(dump(held.library()), dump(row_by_row.library()));
    EXPECT_EQ(query_integer(held.library(),
                            "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'ändel'"),
              query_integer(held.library(),
                            "SELECT count(*) FROM tracks WHERE composer IS NOT "
                            "NULL AND composer LIKE '%ndel'"));

    held.scan(true);
    row_by_row.scan(true);
    expect_same(dump(held.library()), dump(row_by_row.library()));
}

// A second source's first scan holds only its search rows: the indexes serve the first
// source's rows meanwhile.
// Search rows indexed in parts between the batches as well as after the last: parts that do not
// line up with the batches (211 rows: three parts of 64 on the way, 19 rows at the end).
TEST_F(HeldUpkeep, SearchRowsIndexedInPartsAsTheyGatherEndTheSame) {
    Catalogue in_parts;
    Catalogue row_by_row;
    EXPECT_EQ(in_parts.scan(false, {.held_search_rows_per_part = 64}).added, 211);
    row_by_row.scan(false, {.hold_first_scan_upkeep = false});
    expect_same(dump(in_parts.library()), dump(row_by_row.library()));
}

TEST_F(HeldUpkeep, ASecondSourceKeepsTheIndexesAndEndsTheSame) {
    Catalogue held;
    Catalogue row_by_row;
    for (auto* catalogue : {&held, &row_by_row}) {
        const fs::path other = catalogue->catalogue.folder.path() / "other";
        write_flac(other / "A/1.flac", {{"TITLE", "Other"}, {"ARTIST", "Artist 1"}});
        testing::set_mtime(other / "A/1.flac", 1'700'000'000);
        const auto source = testing::MusicLibrary::add(catalogue->library(), other);
        ASSERT_TRUE(scan_source(catalogue->library(), source, false));
    }
    held.scan(false);
    row_by_row.scan(false, {.hold_first_scan_upkeep = false});
    // The catalogue folders' names differ, and so do the roots of the second sources.
    auto held_dump = dump(held.library());
    auto row_dump = dump(row_by_row.library());
    held_dump.erase("sources");
    row_dump.erase("sources");
    expect_same(held_dump, row_dump);
}

// A stopped first scan keeps the batches it wrote, and they are found by search like any other.
TEST_F(HeldUpkeep, AStoppedFirstScanStillIndexesTheBatchesItWrote) {
    Catalogue held;
    std::stop_source stop;
    // Stops the scan once its first batch is written: the progress shows it.
    std::jthread stopper([&](std::stop_token own) {
        while (!own.stop_requested()) {
            const auto progress = held.library().scan_progress();
            if (progress && progress->done > 0) {
                stop.request_stop();
                return;
            }
            std::this_thread::yield();
        }
    });
    auto report = scan_source(held.library(), held.source, false, stop.get_token());
    stopper.request_stop();
    stopper.join();
    if (report) GTEST_SKIP() << "the scan ended before the stop";
    ASSERT_TRUE(is_scan_stopped(report.error())) << report.error().message;
    const auto tracks = query_integer(held.library(), "SELECT count(*) FROM tracks");
    EXPECT_GE(tracks, 100);
    EXPECT_EQ(query_integer(held.library(), "SELECT count(*) FROM tracks_fts"), tracks);
    EXPECT_EQ(query_integer(held.library(),
                            "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name IN "
                            "('tracks_album', 'tracks_md5', 'tracks_added', "
                            "'track_artists_artist', 'track_genres_genre')"),
              5);
}

// What a crash during a first scan leaves (no search rows for its tracks, indexes dropped) is
// mended by the next scan, which reads the files again.
TEST_F(HeldUpkeep, TheNextScanMendsWhatACrashLeft) {
    Catalogue held;
    Catalogue row_by_row;
    held.scan(false);
    row_by_row.scan(false, {.hold_first_scan_upkeep = false});
    {
        auto db = held.library().pool().write();
        ASSERT_TRUE(db->exec("DROP INDEX tracks_md5"));
        ASSERT_TRUE(db->exec("DROP INDEX track_genres_genre"));
        ASSERT_TRUE(db->exec("DELETE FROM tracks_fts WHERE rowid > 150"));
    }
    const auto mended = held.scan(false);
    EXPECT_EQ(mended.updated, 211);
    row_by_row.scan(true);
    expect_same(dump(held.library()), dump(row_by_row.library()));
    // Mended, the next quick scan reads nothing.
    EXPECT_EQ(held.scan(false).updated, 0);
}

TEST(ScanSecondaryIndexes, AreTheSchemasOwn) {
    catalogue::testing::OpenCatalogue catalogue;
    for (const auto& index : catalogue::kScanSecondaryIndexes) {
        EXPECT_EQ(query(*catalogue.library,
                        "SELECT sql FROM sqlite_schema WHERE type = 'index' "
                        "AND name = '" +
                            std::string(index.name) + "'"),
                  (Rows{{std::string(index.sql)}}));
    }
}

// While a first scan holds indexes back, the statements that look up an album's tracks or an
// artist's credits once per album or artist (the album and artist lists and their pages, the
// search, an album's page) still find them by index: read by scanning, each answer of theirs took
// seconds on a large first scan.
TEST(ScanSecondaryIndexes, ListLookupsNeedNoHeldIndex) {
    catalogue::testing::OpenCatalogue catalogue;
    auto upkeep = catalogue::HeldScanUpkeep::begin(*catalogue.library);
    ASSERT_TRUE(upkeep);
    // The held indexes are gone, as during a first scan.
    EXPECT_EQ(
        query(*catalogue.library, "SELECT count(*) FROM sqlite_schema WHERE name = 'tracks_md5'"),
        (Rows{{"0"}}));
    const std::string lookups[] = {
        // The album list: every album with a track that passes the filters.
        "SELECT al.id FROM albums al WHERE EXISTS (SELECT 1 FROM tracks t JOIN sources s ON s.id "
        "= t.source_id WHERE t.album_id = al.id AND t.available = 1 AND s.online = 1)",
        // A page of albums, an album's page and the search's albums.
        std::string(catalogue::query::ALBUM_SELECT) + " WHERE al.id IN (1, 2, 3) GROUP BY al.id",
        std::string(catalogue::query::ALBUM_SELECT) + " WHERE al.id = 1 GROUP BY al.id",
        // The artist list and a page of artists.
        "SELECT a.id FROM artists a WHERE EXISTS (SELECT 1 FROM track_artists ta WHERE "
        "ta.artist_id = a.id AND ta.role = 'artist')",
        std::string(catalogue::query::ARTIST_SELECT) + " WHERE a.id IN (1, 2, 3)",
    };
    for (const auto& sql : lookups) {
        for (const auto& step : query(*catalogue.library, "EXPLAIN QUERY PLAN " + sql)) {
            // Columns: id, parent, unused, detail ("SCAN t", "SEARCH t USING INDEX ...").
            EXPECT_FALSE(step[3].starts_with("SCAN t")) << step[3] << "\nin " << sql;
        }
    }
}

}  // namespace
}  // namespace quillet::scanner
