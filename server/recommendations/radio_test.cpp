#include "server/recommendations/radio.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "server/recommendations/recommendations_fixture.hpp"

namespace quillet::recommendations {
namespace {

using Ids = std::vector<std::int64_t>;

constexpr std::int64_t now = 1'700'000'000;

// Album 1 holds the seed; album 2 shares its genre and year (similarity 2.75), album 3 only its
// year (0.75), album 4 its album artist and year (3.75).
struct Radio {
    Model model = testing::model_of({
        {.id = 1, .artist = 10, .genres = {1}, .year = 2000},
        {.id = 2, .artist = 20, .genres = {1}, .year = 2000},
        {.id = 3, .artist = 30, .year = 2000},
        {.id = 4, .artist = 10, .year = 2000},
    });
    std::vector<TrackStat> stats = {
        {.id = 101, .album_id = 1, .artist = "X", .duration_ms = 200000},
        // 2.2 + 0.6 (seed artist) + 0.15 (never heard), × 0.6 (first album): 1.77.
        {.id = 102, .album_id = 1, .artist = "X", .duration_ms = 200000},
        // 2.8 − 0.8 (one skip), × 0.6: 1.2.
        {.id = 103, .album_id = 1, .artist = "X", .duration_ms = 200000, .skips = 1.0},
        {.id = 201, .album_id = 2, .artist = "Y", .duration_ms = 200000},  // 2.9
        {.id = 202,
         .album_id = 2,
         .artist = "Y",
         .duration_ms = 200000,
         .favorite = true},  // 2.75 + 1.2 = 3.95
        // Four plays, the last exactly two days ago: 2.75 + 1.0, not reduced.
        {.id = 203,
         .album_id = 2,
         .artist = "Y",
         .duration_ms = 200000,
         .plays = 4,
         .last_played = now - 172800},
        // Played a second less than two days ago: (2.75 + 0.25) × 0.25 = 0.75, not above 0.8.
        {.id = 204,
         .album_id = 2,
         .artist = "W",
         .duration_ms = 200000,
         .plays = 1,
         .last_played = now - 172799},
        {.id = 301, .album_id = 3, .artist = "Z", .duration_ms = 200000},   // 0.75 < 1.0
        {.id = 302, .album_id = 3, .artist = "X", .duration_ms = 200000},   // 0.75 + 0.6 + 0.15
        {.id = 401, .album_id = 4, .artist = "X2", .duration_ms = 200000},  // 3.9
        {.id = 402, .album_id = 4, .artist = "V", .duration_ms = 59999},    // too short
        {.id = 501, .artist = "U", .duration_ms = 200000},                  // no album
    };

    Ids picks(Ids seeds, std::set<std::int64_t> exclude, std::size_t count = 10) const {
        return radio_picks(model, stats, seeds, exclude, count, now);
    }
};

TEST(RadioPicks, ScoresAndLimitsWorkedOutByHand) {
    const Radio radio;
    // With the slot's jitter the ranking is 202 (4.0773), 401 (4.0360), 203 (3.6729),
    // 201 (2.8991), 102 (1.7424), 302 (1.4647), 103 (1.2307). The walk starts after artist X:
    // 201 is Y's third, 302 and 103 follow an X.
    EXPECT_EQ(radio.picks({101}, {101}), (Ids{202, 401, 203, 102}));
    EXPECT_EQ(radio.picks({101}, {101}, 2), (Ids{202, 401}));
    // 201 would follow a Y.
    EXPECT_EQ(radio.picks({101}, {101, 202, 401}), (Ids{203, 102}));
    // A seed that is not excluded can come back.
    EXPECT_EQ(radio.picks({101}, {}), (Ids{202, 401, 203, 101}));
}

TEST(RadioPicks, NothingToSeedFrom) {
    const Radio radio;
    EXPECT_TRUE(radio.picks({}, {}).empty());
    EXPECT_TRUE(radio.picks({999, 501}, {}).empty());  // unknown, and without album
    EXPECT_TRUE(radio.picks({101}, {}, 0).empty());
}

TEST(RadioPicks, LaterSeedsWeighLess) {
    Radio radio;
    // The first seed that yields an entry sets the first album and the artist to start after,
    // whatever its position: here the second seed (weight 0.625), album 2.
    const Ids picks = radio.picks({501, 201}, {201});
    ASSERT_FALSE(picks.empty());
    EXPECT_NE(picks.front(), 202);  // artist Y cannot come first
    for (std::size_t i = 1; i < picks.size(); ++i) {
        const auto artist = [&](std::int64_t id) {
            return std::ranges::find(radio.stats, id, &TrackStat::id)->artist;
        };
        EXPECT_NE(artist(picks[i]), artist(picks[i - 1]));
    }
}

}  // namespace
}  // namespace quillet::recommendations
