/*
 * Checks library_health on catalogues written row by row through the fixture: an empty one, one
 * whose rows each move a chosen few counters, and one that has lost its secondary track indexes.
 * The expected database size is read from the file itself, so the file must not change size
 * between the two readings. The last test also asks SQLite for the plan of the album counters'
 * query, since equal counts alone would not show how they were reached.
 */
#include <gtest/gtest.h>

#include "lib/sqlite/statement.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/health_counters.hpp"
#include "server/catalogue/held_scan_upkeep.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;

std::int64_t database_size(const OpenCatalogue& c) {
    return static_cast<std::int64_t>(
        std::filesystem::file_size(c.library->data_folder() / "library.db"));
}

TEST(LibraryHealth, EmptyCatalogueCountsNothingButTheDatabaseFile) {
    OpenCatalogue c;
    auto health = c.library->library_health();
    ASSERT_TRUE(health);
    model::LibraryHealth expected;
    // Only this field is set; the others must equal a default-constructed report. The byte total
    // depends on the query's coalesce, because SQL's sum over no rows is NULL.
    expected.databaseBytes = database_size(c);
    // library_health reports 0 when the file's size cannot be read, so a positive expected size
    // makes that failure show.
    EXPECT_GT(expected.databaseBytes, 0);
    EXPECT_EQ(
        std::tie(health->tracks, health->albums, health->artists, health->unavailableTracks,
                 health->tagsIncomplete, health->metadataDamaged, health->albumsWithoutCover,
                 health->albumsWithoutYear, health->albumsWithoutLabel, health->tracksWithoutGenre,
                 health->musicBytes, health->databaseBytes),
        std::tie(expected.tracks, expected.albums, expected.artists, expected.unavailableTracks,
                 expected.tagsIncomplete, expected.metadataDamaged, expected.albumsWithoutCover,
                 expected.albumsWithoutYear, expected.albumsWithoutLabel,
                 expected.tracksWithoutGenre, expected.musicBytes, expected.databaseBytes));
}

TEST(LibraryHealth, CountsOverEveryTrackRow) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    const auto offline = c.write.source("/away", false);
    const auto singer = c.write.artist("Singer");
    const auto writer = c.write.artist("Writer");
    c.write.artist("Nobody");
    const auto jazz = c.write.genre("Jazz");
    const auto full =
        c.write.album({.title = "Full", .artist = singer, .year = 1, .label = "L", .artwork = "a"});
    // Lacks cover, year and label, and is the one album behind each of those three counters.
    const auto bare = c.write.album({.title = "Bare"});
    c.write.album({.title = "No tracks"});  // counts nowhere

    c.write.track({.source = source,
                   .file_name = "1",
                   .album = full,
                   .artists = {singer},
                   .composers = {writer},
                   .genres = {jazz},
                   .size = 100});
    // Unavailable by its own flag in an online source; it also has no genre.
    c.write.track({.source = source,
                   .file_name = "2",
                   .album = full,
                   .artists = {singer},
                   .available = false,
                   .tags_incomplete = true,
                   .size = 200});
    // Unavailable because its source is offline. Its album still counts.
    c.write.track({.source = offline,
                   .file_name = "3",
                   .album = bare,
                   .genres = {jazz},
                   .size = 300,
                   .metadata_damaged = true});
    // Without an album it adds to tracks, bytes and missing genres but to no album counter. Writer
    // is linked a second time, which the distinct artist count takes once.
    c.write.track({.source = source, .file_name = "4", .artists = {writer}, .size = 400});

    auto health = c.library->library_health();
    ASSERT_TRUE(health);
    EXPECT_EQ(health->tracks, 4);
    EXPECT_EQ(health->albums, 2);
    EXPECT_EQ(health->artists, 2);  // composers count, unlinked artists do not
    EXPECT_EQ(health->unavailableTracks, 2);
    EXPECT_EQ(health->tagsIncomplete, 1);
    EXPECT_EQ(health->metadataDamaged, 1);
    EXPECT_EQ(health->albumsWithoutCover, 1);
    EXPECT_EQ(health->albumsWithoutYear, 1);
    EXPECT_EQ(health->albumsWithoutLabel, 1);
    EXPECT_EQ(health->tracksWithoutGenre, 2);
    // 100 + 200 + 300 + 400: unavailable files count too.
    EXPECT_EQ(health->musicBytes, 1000);
    EXPECT_EQ(health->databaseBytes, database_size(c));
}

// While a first scan holds the tracks' secondary indexes back, the status's album counters still
// read the tracks once, not once per album (which took seconds on a large first scan), and count
// the same.
TEST(LibraryHealth, AlbumCountersReadTheTracksOnceWithoutTheirIndexes) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    const auto full = c.write.album({.title = "Full", .year = 1, .label = "L", .artwork = "a"});
    const auto bare = c.write.album({.title = "Bare"});
    c.write.album({.title = "No tracks"});
    c.write.track({.source = source, .file_name = "1", .album = full});
    c.write.track({.source = source, .file_name = "2", .album = bare});
    const auto with_indexes = c.library->library_health();
    ASSERT_TRUE(with_indexes);

    for (const auto& index : kScanSecondaryIndexes)
        c.write.exec("DROP INDEX " + std::string(index.name));
    auto db = c.library->pool().read();
    auto plan = db->prepare("EXPLAIN QUERY PLAN " + std::string(kAlbumCounters));
    ASSERT_TRUE(plan);
    // Column 3 of SQLite's query plan rows is the text that describes the step.
    auto steps = sqlite::collect(*plan, [](sqlite::Row& row) { return row.text(3); });
    ASSERT_TRUE(steps);
    // SQLite marks a subquery that depends on the outer row as CORRELATED; one here could mean a
    // walk of the tracks per album.
    for (const auto& step : *steps)
        EXPECT_EQ(step.find("CORRELATED"), std::string::npos) << step;

    const auto without = c.library->library_health();
    ASSERT_TRUE(without);
    EXPECT_EQ(std::tie(without->albums, without->albumsWithoutCover, without->albumsWithoutYear,
                       without->albumsWithoutLabel),
              std::tie(with_indexes->albums, with_indexes->albumsWithoutCover,
                       with_indexes->albumsWithoutYear, with_indexes->albumsWithoutLabel));
    // Pins the number itself, as two equally wrong results would pass the comparison above; the
    // album without tracks stays out.
    EXPECT_EQ(without->albums, 2);
}

}  // namespace
}  // namespace quillet::catalogue
