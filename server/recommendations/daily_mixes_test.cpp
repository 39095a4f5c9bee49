/*
 * Runs daily_mixes on a small library whose tracks share one genre and one album. The fixture
 * remembers which tracks it played and builds the model and stats afresh for each call, which lets
 * the tests check interleaving, both languages, repeatability and the lower limits.
 */
#include "server/recommendations/daily_mixes.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "server/recommendations/recommendations_fixture.hpp"

namespace quillet::recommendations {
namespace {

using testing::day_seconds;
using Ids = std::vector<std::int64_t>;

// A whole number of days, so mixes() passes day 20000 exactly.
constexpr std::int64_t now = 20000 * day_seconds;

struct Mixes : testing::Library {
    std::int64_t genre = write.genre("Jazz");
    std::int64_t album_id = write.album({.title = "Loved"});
    std::set<std::int64_t> loved;

    // One track of the genre with its own artist text.
    std::int64_t add(const std::string& artist, bool played, std::int64_t duration = 180000) {
        const auto id = track({.artist_display = artist,
                               .album = album_id,
                               .genres = {genre},
                               .duration_ms = duration});
        // A play one day before `now` is what puts the track among the loved; without it the track
        // is fresh.
        if (played) {
            write.play(id, now - day_seconds, 1.0);
            loved.insert(id);
        }
        return id;
    }

    catalogue::Result<std::vector<quillet::model::Mix>> mixes(bool english = true) {
        auto albums = build_model(*library, now);
        auto stats = track_stats(*library, now);
        EXPECT_TRUE(albums && stats);
        return daily_mixes(*library, *albums, stats->records(), now / day_seconds, english);
    }
};

TEST(DailyMixes, TwoLovedThenThreeFresh) {
    Mixes c;
    // Twelve loved and eighteen fresh fill six rounds of two and three exactly, 30 tracks in all;
    // distinct artists keep the artist limits out of it.
    for (int i = 0; i < 12; ++i)
        c.add(fmt::format("L{:02}", i), true);
    for (int i = 0; i < 18; ++i)
        c.add(fmt::format("F{:02}", i), false);
    // One millisecond below the minimum, so it must not become a nineteenth fresh track.
    c.add("short", false, 59999);
    auto mixes = c.mixes();
    ASSERT_TRUE(mixes);
    ASSERT_EQ(mixes->size(), 1u);
    const auto& mix = (*mixes)[0];
    EXPECT_EQ(mix.id, fmt::format("mix-{}", c.genre));
    EXPECT_EQ(mix.title, "Daily Mix 1");
    ASSERT_EQ(mix.tracks.size(), 30u);
    std::string pattern;
    for (const auto& track : mix.tracks)
        pattern += c.loved.contains(track.id) ? 'L' : 'F';
    EXPECT_EQ(pattern, "LLFFFLLFFFLLFFFLLFFFLLFFFLLFFF");
    EXPECT_EQ(mix.subtitle, fmt::format("Jazz · {}, {}, {} and more", mix.tracks[0].artist,
                                        mix.tracks[1].artist, mix.tracks[2].artist));
    auto chinese = c.mixes(false);
    EXPECT_EQ((*chinese)[0].subtitle, fmt::format("Jazz · {}、{}、{} 等", mix.tracks[0].artist,
                                                  mix.tracks[1].artist, mix.tracks[2].artist));
    // The same day gives the same mix.
    EXPECT_EQ((*chinese)[0].tracks.size(), 30u);
    for (std::size_t i = 0; i < 30; ++i)
        EXPECT_EQ((*chinese)[0].tracks[i].id, mix.tracks[i].id);
}

TEST(DailyMixes, TooFewEligibleTracksOrArtists) {
    Mixes c;
    EXPECT_TRUE(c.mixes()->empty());
    // Eleven eligible tracks are one short of the twelve needed; the track of 59999 ms would be
    // the twelfth if its length were allowed.
    for (int i = 0; i < 11; ++i)
        c.add(fmt::format("A{}", i), i < 3);
    c.add("B", false, 59999);
    EXPECT_TRUE(c.mixes()->empty());
    // Twelve eligible tracks, but one artist text may only appear four times and never twice in
    // a row: the pick ends below ten.
    Mixes same;
    // Two artists at four tracks each give at most eight picks, so the fourteen eligible tracks
    // pass the first limit and fail the second.
    for (int i = 0; i < 14; ++i)
        same.add(i % 2 ? "X" : "Y", i < 4);
    EXPECT_TRUE(same.mixes()->empty());
}

}  // namespace
}  // namespace quillet::recommendations
