/*
 * Checks the scoring functions against numbers worked out by hand: jitter and decay alone, then
 * similarity with its reasons and their English and Chinese wording, the listener's affinity, and
 * last the two steps that order a ranked list. The scoring cases build a small Model with
 * model_of, set weights or pairs on it directly, and score albums looked up by id. Several
 * expected scores combine more than one term, so a changed weight means working those sums out
 * again here.
 */
#include "server/recommendations/similarity.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "server/recommendations/jitter.hpp"
#include "server/recommendations/recommendations_fixture.hpp"

namespace quillet::recommendations {
namespace {

using testing::model_of;
using Ids = std::vector<std::int64_t>;

// Negative arguments and INT64_MAX are included because signed overflow is undefined in C++: the
// factors hold only if the arithmetic wraps as unsigned 64-bit values do.
TEST(Jitter, WrapsAroundIn64Bits) {
    // Worked out with unbounded integers reduced modulo 2^64 at each step.
    const struct {
        std::int64_t x;
        std::int64_t s;
        double factor;
    } cases[] = {
        {0, 0, 0.96},
        {1, 0, 1.00488},
        {42, 20000, 0.9704},
        {-1, 5, 1.02912},
        {7, -3, 0.98032},
        {INT64_MAX, INT64_MAX, 0.97784},
        {123456789, 20437, 1.01656},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(jitter(c.x, c.s), c.factor) << c.x << " " << c.s;
}

TEST(Jitter, DecayHalvesEveryThirtyDaysAndTheFutureIsNew) {
    const std::int64_t now = 100 * testing::day_seconds;
    EXPECT_DOUBLE_EQ(decay(now, now), 1.0);
    // A time after now counts as age zero; plain halving by age would give a weight above 1.
    EXPECT_DOUBLE_EQ(decay(now, now + 5000), 1.0);
    EXPECT_DOUBLE_EQ(decay(now, now - 30 * testing::day_seconds), 0.5);
    EXPECT_DOUBLE_EQ(decay(now, now - 60 * testing::day_seconds), 0.25);
}

// Looks albums up by id, not by position. The result of find is dereferenced unchecked, so a test
// may only name ids it has put into the model.
struct Albums {
    Model model;
    const Feat& operator[](std::int64_t id) const { return *model.find(id); }
};

TEST(Similarity, EveryTermAndReasonInOrder) {
    Albums a{model_of({
        {.id = 1,
         .artist = 7,
         .genres = {5},
         .label = "ECM",
         .year = 1990,
         .credit_keys = {"k1", "k2", "k3", "k4"}},
        {.id = 2,
         .artist = 7,
         .genres = {5},
         .label = "ECM",
         .year = 1990,
         .credit_keys = {"k1", "k2", "k3", "k4", "k5"}},
    })};
    // The pair is stored with the smaller id first, while the call below passes the larger album
    // first, so the score includes this term only if the lookup puts the ids in order.
    a.model.pairs[{1, 2}] = 3.0;
    const auto s = similarity(a.model, a[2], a[1]);
    EXPECT_DOUBLE_EQ(s.score, 10.25);
    EXPECT_EQ(s.reasons,
              (std::vector<Why>{why::SameArtist{}, why::SimilarGenres{}, why::Label{"ECM"},
                                why::SharedCredits{4}, why::PlayedTogether{}}));
    EXPECT_DOUBLE_EQ(similarity_score(a.model, a[1], a[2]), 10.25);
    EXPECT_EQ(explain(s.reasons, true),
              "the same artist, similar genres, the label ECM, 4 shared musicians or writers, "
              "you often play them together");
    EXPECT_EQ(explain(s.reasons, false),
              "同一位藝人、相近的類型、同廠牌 ECM、4 位相同的創作者或樂手、你常一起聽");
}

TEST(Similarity, TermsAtTheirEdges) {
    // Genre 1 rarity 3, genres 2..8 rarity 1 each (missing from the rarity map).
    Albums a{model_of({
        {.id = 1, .genres = {1, 2, 3, 4, 5, 6, 7, 8}},  // 1 of 10 → overlap 0.3
        {.id = 2, .genres = {1}},
        {.id = 3, .genres = {2}},  // with 4: 1 of 4 → 0.25
        {.id = 4, .genres = {2, 3, 4, 5}},
        {.id = 5, .year = 2000, .credit_keys = {"a", "b", "c", "d", "e", "f"}},
        {.id = 6, .year = 2005, .credit_keys = {"a", "b", "c", "d", "e", "f"}},
        {.id = 7, .year = 2010},
        {.id = 8},
        {.id = 9},
    })};
    a.model.genre_rarity[1] = 3.0;
    a.model.pairs[{8, 9}] = 0.2;

    auto s = similarity(a.model, a[1], a[2]);
    // Overlap is the rarity of the shared genres over the rarity of all genres of both albums: 3 /
    // (3 + 7 × 1) = 0.3. The term is twice that, 0.6.
    EXPECT_DOUBLE_EQ(s.score, 0.6);
    EXPECT_EQ(s.reasons, std::vector<Why>{why::SimilarGenres{}});
    s = similarity(a.model, a[3], a[4]);
    EXPECT_DOUBLE_EQ(s.score, 0.5);
    // An overlap of 0.25 still adds to the score but is too small to be named as a reason, unlike
    // the 0.3 above.
    EXPECT_TRUE(s.reasons.empty());
    // No genres: no genre term. Five years apart, six shared keys (capped at four).
    s = similarity(a.model, a[5], a[6]);
    // The era term falls with the square of the distance: 0.75 × exp(-5² / 50) here, and 0.75 ×
    // exp(-10² / 50) ≈ 0.1015 for the ten years between albums 5 and 7.
    EXPECT_DOUBLE_EQ(s.score, 0.75 * std::exp(-0.5) + 2.0);
    // The cap limits the score only; the reason reports all six shared keys.
    EXPECT_EQ(s.reasons, std::vector<Why>{why::SharedCredits{6}});
    EXPECT_NEAR(similarity_score(a.model, a[5], a[7]), 0.1015, 1e-4);
    EXPECT_DOUBLE_EQ(similarity_score(a.model, a[5], a[5]) - 2.0, 0.75);
    // A small co-play weight still gives its reason; no year on one side: no era term.
    s = similarity(a.model, a[8], a[9]);
    EXPECT_DOUBLE_EQ(s.score, 0.1);
    EXPECT_EQ(s.reasons, std::vector<Why>{why::PlayedTogether{}});
    EXPECT_DOUBLE_EQ(similarity_score(a.model, a[5], a[8]), 0.0);
    // A score may come from the era term alone, which adds no reason, so an empty list needs
    // wording of its own.
    EXPECT_EQ(explain({}, true), "a similar era");
    EXPECT_EQ(explain({}, false), "相近的年代");
    EXPECT_EQ(explain({why::SameArtist{}, why::Label{"L"}}, false), "同一位藝人、同廠牌 L");
    EXPECT_EQ(explain({why::SharedCredits{1}}, true), "1 shared musicians or writers");
}

TEST(Affinity, SumsTheListenerWeights) {
    Albums a{model_of({
        {.id = 1, .artist = 3},
        {.id = 2, .genres = {10, 11}, .label = "L", .year = 1990, .credit_keys = {"p", "q"}},
        {.id = 3, .year = 1990},
    })};
    a.model.artist_weights[3] = 1.0;
    EXPECT_DOUBLE_EQ(affinity(a.model, a[1]), 0.4);
    // No era: no era term.
    EXPECT_DOUBLE_EQ(affinity(a.model, a[3]), 0.0);

    a.model.genre_rarity = {{10, 2.0}, {11, 1.0}};
    a.model.genre_weights = {{10, 1.0}};
    a.model.label_weights = {{"L", 0.5}};
    a.model.credit_weights = {{"p", 0.25}, {"q", 0.75}};
    a.model.era = 1998;
    // A mean of the genre weights by rarity: genre 10 gives 1.0 × 2.0, genre 11 has no weight and
    // gives nothing, yet its rarity still counts in the divisor of 3.
    const double genres = 0.28 * (1.0 * 2.0) / 3.0;
    const double era = 0.08 * std::exp(-64.0 / 128.0);
    // Of the two credits only the stronger one, 0.75, counts; their sum would give 1.0.
    EXPECT_DOUBLE_EQ(affinity(a.model, a[2]), genres + 0.05 + 0.14 * 0.75 + era);
}

// Two albums of one artist pass, and later ones wait until the rest of the ranking has been tried.
// With n = 4 the first case takes 1 and 2, holds back 3, 4 and 5, takes 6, then fills the last
// place with 3, the best of those held back.
TEST(Diversify, HoldsBackAnArtistsThirdAlbum) {
    const Model m = model_of({
        {.id = 1, .artist = 100},
        {.id = 2, .artist = 100},
        {.id = 3, .artist = 100},
        {.id = 4, .artist = 100},
        {.id = 5, .artist = 100},
        {.id = 6, .artist = 200},
        {.id = 7},
        {.id = 8},
        {.id = 9},
    });
    const auto ranked = [&](Ids ids) {
        std::vector<Ranked> out;
        for (auto id : ids)
            out.push_back({0, m.find(id)});
        return out;
    };
    const struct {
        Ids ranking;
        std::size_t n;
        Ids expected;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, 4, {1, 2, 6, 3}},
        {{1, 2, 3, 4, 5, 6}, 2, {1, 2}},
        {{1, 2, 3, 4, 5, 6}, 12, {1, 2, 6, 3, 4, 5}},
        // Albums without an artist are never held back.
        {{7, 8, 9, 1}, 3, {7, 8, 9}},
        {{1, 2, 3, 7, 8}, 4, {1, 2, 7, 8}},
        {{}, 12, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(diversify(ranked(c.ranking), c.n), c.expected);
}

TEST(SortRanked, TotalOrderThenAlbumId) {
    const Model m = model_of({{.id = 1}, {.id = 2}, {.id = 3}, {.id = 4}});
    // Albums 3 and 1 tie at 0.5 and are given in the wrong order, so only the id can put 1 before
    // 3.
    std::vector<Ranked> ranked = {
        {0.5, m.find(3)}, {NAN, m.find(4)}, {0.5, m.find(1)}, {0.9, m.find(2)}};
    sort_ranked(ranked);
    Ids ids;
    for (const auto& r : ranked)
        ids.push_back(r.feat->id);
    // A positive NaN ranks above every number in the total order.
    EXPECT_EQ(ids, (Ids{4, 2, 1, 3}));
}

}  // namespace
}  // namespace quillet::recommendations
