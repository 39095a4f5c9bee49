#include "server/catalogue/scan_rows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {
namespace {

std::int64_t integer(Library& library, const std::string& sql) {
    auto db = library.pool().read();
    auto value = fetch_integer(*db, sql);
    EXPECT_TRUE(value) << sql << ": " << value.error().message;
    return value.value_or(-1);
}

ScannedFile file(const std::string& name) {
    ScannedFile file;
    file.rel_path = name;
    file.file_name = name;
    file.title = name;
    file.tags.artist = "Someone";
    file.tags.artists = {"Someone"};
    file.tags.genres = {"Jazz"};
    file.format = "flac";
    file.sample_rate = 44100;
    return file;
}

// A batch's track rows, links and search rows appear together at its commit, and not at all when
// it is dropped before; either way the writer is free again afterwards.
TEST(ScanBatch, RowsAppearTogetherAtTheCommitAndNotAtAllWithout) {
    for (const bool commit : {true, false}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        testing::OpenCatalogue catalogue;
        Library& library = *catalogue.library;
        const auto source = catalogue.write.source((catalogue.folder.path() / "music").string());
        {
            auto batch = ScanBatch::begin(library, source);
            ASSERT_TRUE(batch) << batch.error().message;
            for (const char* name : {"a.flac", "b.flac"}) {
                ASSERT_TRUE(batch->write_track(std::nullopt, file(name)));
            }
            if (commit) {
                ASSERT_TRUE(batch->commit());
            }
        }
        const std::int64_t rows = commit ? 2 : 0;
        EXPECT_EQ(integer(library, "SELECT count(*) FROM tracks"), rows);
        EXPECT_EQ(integer(library, "SELECT count(*) FROM track_artists"), rows);
        EXPECT_EQ(integer(library, "SELECT count(*) FROM track_genres"), rows);
        EXPECT_EQ(
            integer(library, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH 'someone'"),
            rows);
        EXPECT_TRUE(library.set_source_online(source, true));
    }
}

// The final transaction marks only the vanished rows unavailable, counts every unavailable row of
// the scanned source, and records that source as online and scanned.
TEST(CloseScan, MarksTheVanishedAndCountsTheSourcesUnavailableRows) {
    testing::OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto root = catalogue.folder.path();
    const auto source = catalogue.write.source((root / "music").string(), false);
    const auto other = catalogue.write.source((root / "other").string());
    const auto gone = catalogue.write.track({.source = source, .file_name = "gone.flac"});
    const auto kept = catalogue.write.track({.source = source, .file_name = "kept.flac"});
    catalogue.write.track({.source = source, .file_name = "old.flac", .available = false});
    catalogue.write.track({.source = other, .file_name = "x.flac", .available = false});

    const std::vector<std::int64_t> vanished{gone};
    auto missing = close_scan(library, source, vanished, db::now() - 5);
    ASSERT_TRUE(missing) << missing.error().message;
    EXPECT_EQ(*missing, 2);
    EXPECT_EQ(integer(library, "SELECT available FROM tracks WHERE id = " + std::to_string(gone)),
              0);
    EXPECT_EQ(integer(library, "SELECT available FROM tracks WHERE id = " + std::to_string(kept)),
              1);
    EXPECT_EQ(
        integer(library, "SELECT online AND last_scan_at IS NOT NULL FROM sources WHERE id = " +
                             std::to_string(source)),
        1);
}

// The times a scan read files while they were current run from its start to its end. A scan opens
// them in the catalogue as it starts, to no end (a scan that never ends leaves them so), and its
// end narrows them; a catalogue that never stored them has only the second its last scan ended.
TEST(UnsettledTimes, StayOpenWhileAScanRunsThenRunFromItsStartToItsEnd) {
    testing::OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto source = catalogue.write.source(catalogue.folder.path().string());
    const auto stored = [&] {
        const auto times = unsettled_times(library, source);
        return times ? std::pair(times->from, times->to) : std::pair(-1L, -1L);
    };
    EXPECT_EQ(unsettled_times(library, source), std::nullopt);
    catalogue.write.exec("UPDATE sources SET last_scan_at = 1700000000");
    EXPECT_EQ(stored(), std::pair(1700000000L, 1700000000L));

    // The scan gets the times as they were; until it ends they are open.
    const auto started = db::now() - 30;
    auto before = open_unsettled_times(library, source, started);
    ASSERT_TRUE(before && *before);
    EXPECT_EQ(std::pair((*before)->from, (*before)->to), std::pair(1700000000L, 1700000000L));
    EXPECT_EQ(stored(), std::pair(1700000000L, UnsettledTimes::kOpen));
    ASSERT_TRUE(close_scan(library, source, {}, started));
    auto times = unsettled_times(library, source);
    ASSERT_TRUE(times);
    EXPECT_EQ(times->from, started);
    EXPECT_EQ(times->to, integer(library, "SELECT last_scan_at FROM sources WHERE id = " +
                                              std::to_string(source)));
    EXPECT_TRUE(times->contains(started));
    EXPECT_FALSE(times->contains(started - 1));
    EXPECT_FALSE(times->contains(times->to + 1));

    // A scan that fails: its own times are added to those of the last one that ended. Ending
    // again, or ending times that no scan left open, changes nothing.
    ASSERT_TRUE(open_unsettled_times(library, source, started + 10));
    const auto failed = db::now();
    end_unsettled_times(library, source, started + 10);
    times = unsettled_times(library, source);
    ASSERT_TRUE(times);
    EXPECT_EQ(times->from, started);
    EXPECT_GE(times->to, failed);
    const auto ended = stored();
    end_unsettled_times(library, source, started + 20);
    EXPECT_EQ(stored(), ended);

    // The clock went back an hour while a scan ran: the start it stored lies after the second it
    // failed in. The times stay in order, from that second to the start.
    const auto ahead = db::now() + 3600;
    catalogue.write.exec(
        "UPDATE sources SET unsettled_from = NULL, unsettled_to = NULL, "
        "last_scan_at = " +
        std::to_string(ahead));
    ASSERT_TRUE(open_unsettled_times(library, source, ahead));
    const auto behind = db::now();
    end_unsettled_times(library, source, ahead);
    times = unsettled_times(library, source);
    ASSERT_TRUE(times);
    EXPECT_LE(times->from, behind + 1);
    EXPECT_GE(times->from, behind);
    EXPECT_EQ(times->to, ahead);
    EXPECT_EQ(unsettled_times(library, source + 1), std::nullopt);
}

}  // namespace
}  // namespace quillet::catalogue
