/*
 * Checks the listening statistics in two ways: through track_stats on a catalogue filled by the
 * fixture, which also covers which tracks and history rows are read, and through stats_from_rows
 * on rows given by hand, which covers the ordering, grouping and matching of ids. A fixed now
 * makes the decayed weights exact. Records come back in id order, so the tests reach them by
 * position.
 */
#include "server/recommendations/track_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "server/recommendations/recommendations_fixture.hpp"

namespace quillet::recommendations {
namespace {

using testing::day_seconds;

constexpr std::int64_t now = 500 * day_seconds;

TEST(TrackStats, EmptyCatalogue) {
    testing::Library c;
    auto stats = track_stats(*c.library, now);
    ASSERT_TRUE(stats);
    EXPECT_TRUE(stats->empty());
}

// Each track shows one case and is found by its place in order of creation, which the check of the
// ids confirms first. A track added in the middle shifts every index after it.
TEST(TrackStats, DecayedPlaysSkipsAndFavourites) {
    testing::Library c;
    const auto genre = c.write.genre("Jazz");
    const auto album = c.write.album({.title = "A"});
    const auto month_old = c.track({.artist_display = "P", .album = album, .genres = {genre}});
    const auto today = c.track({.duration_ms = 61000});
    const auto future = c.track({});
    const auto edges = c.track({});
    const auto skipped = c.track({});
    const auto favourite = c.track({});
    const auto unavailable = c.track({.available = false});
    // The track itself is not marked unavailable here; its source being offline is enough to leave
    // it out, in spite of its play and its favourite mark.
    const auto offline_source = c.write.source("/offline", false);
    const auto offline = c.write.track({.source = offline_source, .file_name = "o.flac"});

    c.write.play(month_old, now - 30 * day_seconds, 1.0);
    c.write.play(today, now, 1.0);
    c.write.play(future, now + 1000, 0.7);
    c.write.play(edges, now - 10, 0.5);  // a play
    c.write.play(edges, now - 20, 0.2);  // neither
    c.write.play(edges, now, 0.1);       // a skip
    c.write.play(skipped, now - 5, 0.0);
    c.write.favorite(favourite);
    c.write.play(unavailable, now, 1.0);
    c.write.play(offline, now, 1.0);
    c.write.favorite(offline);

    auto stats = track_stats(*c.library, now);
    ASSERT_TRUE(stats);
    std::vector<std::int64_t> ids;
    for (const auto& s : *stats)
        ids.push_back(s.id);
    EXPECT_EQ(ids,
              (std::vector<std::int64_t>{month_old, today, future, edges, skipped, favourite}));
    const auto& m = (*stats)[0];
    EXPECT_EQ(m.album_id, album);
    EXPECT_EQ(m.artist, "P");
    // month_old sets no duration, so this is the fixture's default.
    EXPECT_EQ(m.duration_ms, 180000);
    EXPECT_EQ(std::vector<std::int64_t>(m.genres.begin(), m.genres.end()),
              std::vector<std::int64_t>{genre});
    EXPECT_DOUBLE_EQ(m.plays, 0.5);
    EXPECT_EQ((*stats)[1].duration_ms, 61000);
    EXPECT_DOUBLE_EQ((*stats)[1].plays, 1.0);
    // A play in the future weighs 1.0 and no more, while last_played below keeps the future time
    // as it was recorded.
    EXPECT_DOUBLE_EQ((*stats)[2].plays, 1.0);
    EXPECT_EQ((*stats)[2].last_played, now + 1000);
    const auto& e = (*stats)[3];
    // Only the row with completion 0.5 counts as a play. It is ten seconds old against a half-life
    // of 30 days, so its weight is just under 1.
    EXPECT_DOUBLE_EQ(e.plays, std::exp2(-10.0 / day_seconds / 30));
    EXPECT_DOUBLE_EQ(e.skips, 1.0);
    EXPECT_EQ(e.last_played, now);
    EXPECT_DOUBLE_EQ((*stats)[4].plays, 0.0);
    EXPECT_GT((*stats)[4].skips, 0.99);
    EXPECT_EQ((*stats)[4].last_played, now - 5);
    const auto& f = (*stats)[5];
    EXPECT_TRUE(f.favorite);
    // Neither sum can be negative, so a total of zero means that both are zero.
    EXPECT_EQ(f.plays + f.skips, 0.0);
    EXPECT_FALSE(f.last_played);
}

// One row for early and 20000 for busy make 20001, one more than is read. Rows are chosen by id
// and not by play time, so early loses its only row but still has a record.
TEST(TrackStats, OnlyTheNewest20000HistoryRowsCount) {
    testing::Library c;
    const auto early = c.track({});
    const auto busy = c.track({});
    // The oldest row by id carries the latest play time; it is the one left out.
    c.write.play(early, now, 1.0);
    // One recursive statement inserts all the rows. Completion 0.3 is neither a play nor a skip,
    // so for busy only last_played shows that they were read.
    c.write.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
        "INSERT INTO play_history (track_id, zone_id, played_at, completion) SELECT " +
        std::to_string(busy) + ", 'z', " + std::to_string(now - 100) + ", 0.3 FROM n");
    auto stats = track_stats(*c.library, now);
    ASSERT_TRUE(stats);
    EXPECT_FALSE((*stats)[0].last_played);
    EXPECT_DOUBLE_EQ((*stats)[0].plays, 0.0);
    EXPECT_EQ((*stats)[1].last_played, now - 100);
}

// The pure half over rows given by hand: tracks in any id order, ids dense or far apart, genre
// and history rows of unknown tracks, artists shared between tracks.
TEST(TrackStats, RowsInAnyOrderAndIdsFarApart) {
    using Rows = catalogue::PlayStatRows;
    struct Case {
        const char* name;
        std::vector<std::int64_t> ids;  // as the statement returns them
    };
    const Case cases[] = {
        {"dense, ordered", {3, 4, 5, 6}},
        {"dense, unordered", {6, 3, 5, 4}},
        {"far apart, unordered", {9'000'000'000, 3, 1'000'000, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows;
        rows.artists = {"A", "B"};
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            // Album, artist and duration all derive from the id or the given position, so a record
            // that mixes up two tracks fails the checks below.
            rows.tracks.push_back({.id = c.ids[i],
                                   .album_id = c.ids[i] * 10,
                                   .artist = static_cast<std::uint32_t>(i % 2),
                                   .duration_ms = c.ids[i] * 1000});
        }
        const std::int64_t first = *std::ranges::min_element(c.ids);
        const std::int64_t last = *std::ranges::max_element(c.ids);
        // The rows of the first and last track are interleaved, and their genres are not in
        // numeric order, to show that grouping keeps the order of the rows. No case has a track
        // 999, 12345 or 777, so those rows must be dropped.
        rows.genres = {{last, 7}, {first, 2}, {999, 1}, {last, 3}, {first, 1}, {last, 5}};
        rows.plays = {{first, now, 1.0}, {12345, now, 1.0}, {last, now + 50, 0.1}};
        rows.favourite_track_ids = {last, 777};
        const TrackStats stats = stats_from_rows(std::move(rows), now);

        ASSERT_EQ(stats.size(), c.ids.size());
        auto sorted = c.ids;
        std::ranges::sort(sorted);
        for (std::size_t i = 0; i < stats.size(); ++i) {
            EXPECT_EQ(stats[i].id, sorted[i]);
            EXPECT_EQ(stats[i].album_id, sorted[i] * 10);
            EXPECT_EQ(stats[i].duration_ms, sorted[i] * 1000);
            // Artists alternate by given position, not by sorted position. For the ids 6, 3, 5, 4
            // the first record is 3, given at position 1, so its artist is B.
            const auto given = std::ranges::find(c.ids, sorted[i]) - c.ids.begin();
            EXPECT_EQ(stats[i].artist, given % 2 ? "B" : "A");
        }
        const auto genres = [](const TrackStat& s) {
            return std::vector<std::int64_t>(s.genres.begin(), s.genres.end());
        };
        EXPECT_EQ(genres(stats[0]), (std::vector<std::int64_t>{2, 1}));
        EXPECT_EQ(genres(stats.records().back()), (std::vector<std::int64_t>{7, 3, 5}));
        // The second track has no genre rows and must get an empty list, not a neighbour's values.
        EXPECT_TRUE(stats[1].genres.empty());
        EXPECT_DOUBLE_EQ(stats[0].plays, 1.0);
        EXPECT_EQ(stats[0].last_played, now);
        EXPECT_DOUBLE_EQ(stats.records().back().skips, 1.0);
        EXPECT_EQ(stats.records().back().last_played, now + 50);
        EXPECT_TRUE(stats.records().back().favorite);
        EXPECT_FALSE(stats[0].favorite);

        // The records stay valid when the statistics move (a short text lies inside its string).
        TrackStats source = stats_from_rows(
            Rows{.tracks = {{.id = 1, .artist = 0}}, .artists = {"S"}, .genres = {{1, 4}}}, now);
        const TrackStats moved = std::move(source);
        EXPECT_EQ(moved[0].artist, "S");
        EXPECT_EQ(genres(moved[0]), std::vector<std::int64_t>{4});
    }
}

}  // namespace
}  // namespace quillet::recommendations
