/*
 * Checks the recommendation model in two ways: most tests feed hand-made ModelRows to
 * model_from_rows, and the last one fills a catalogue and goes through build_model. All ages are
 * measured from one fixed `now`, which lets weights be compared as exact numbers; the expectations
 * rest on a decay that halves every 30 days. The helpers fill in only the fields a test needs, so
 * whatever a test does not set is absent from the model.
 */
#include "server/recommendations/album_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <unordered_set>

#include "model/credits.hpp"
#include "server/recommendations/recommendations_fixture.hpp"

namespace quillet::recommendations {
namespace {

using catalogue::ModelRows;
using testing::day_seconds;

// Far enough from zero that plays many days back still have positive times.
constexpr std::int64_t now = 1000 * day_seconds;

// Albums with nothing but an id and a track count: no artist, genres or year, so engagement comes
// only from the rows a test adds.
ModelRows albums(std::initializer_list<std::int64_t> ids) {
    ModelRows rows;
    for (auto id : ids)
        rows.albums.push_back({.id = id, .track_count = 10});
    return rows;
}

// The lookup must give null on an index without entries, and the era must stay unset instead of
// becoming 0.
TEST(AlbumModel, EmptyCatalogueGivesAnEmptyModel) {
    const Model m = model_from_rows({}, now);
    EXPECT_TRUE(m.feats.empty());
    EXPECT_TRUE(!m.find(1) && m.genre_rarity.empty() && m.pairs.empty());
    EXPECT_TRUE(m.artist_weights.empty() && m.genre_weights.empty());
    EXPECT_FALSE(m.era);
}

TEST(AlbumModel, CompletionsDecayAndSkips) {
    ModelRows rows = albums({1, 2, 3, 4, 5, 6});
    rows.recent_plays = {
        // Each pair of plays is far apart from the next, so no listening run forms.
        {1, now, 0.5},                      // completed: d 1 × 0.5
        {2, now - 30 * day_seconds, 1.0},   // 30 days: half
        {3, now + 99 * day_seconds, 1.0},   // the future counts as brand new
        {4, now - 10 * day_seconds, 0.2},   // neither
        {5, now - 20 * day_seconds, 0.19},  // a skip
    };
    rows.favourites = {{6, 3}};
    const Model m = model_from_rows(rows, now);
    // Dereferences the lookup unchecked, so it may be called only with ids from `rows`.
    const auto f = [&](std::int64_t id) { return *m.find(id); };
    EXPECT_DOUBLE_EQ(f(1).engagement, 0.5);
    EXPECT_DOUBLE_EQ(f(1).play_weight, 0.5);
    EXPECT_DOUBLE_EQ(f(2).engagement, 0.5);
    // The same play gives engagement 0.5 but play_weight 1.0, because only engagement decays.
    EXPECT_DOUBLE_EQ(f(2).play_weight, 1.0);
    // Without a cap on the decay, a play 99 days ahead would weigh more than 1.
    EXPECT_DOUBLE_EQ(f(3).engagement, 1.0);
    EXPECT_DOUBLE_EQ(f(4).engagement, 0.0);
    EXPECT_DOUBLE_EQ(f(4).play_weight, 0.0);
    // exp2(-20 / 30) is about 0.63, so the skip costs about 0.19.
    EXPECT_DOUBLE_EQ(f(5).engagement, -0.3 * std::exp2(-20.0 / 30.0));
    // Three favourites at 2 each, with no play at all.
    EXPECT_DOUBLE_EQ(f(6).engagement, 6.0);
    EXPECT_DOUBLE_EQ(f(6).play_weight, 6.0);
}

TEST(AlbumModel, ListenerWeightsAndEraComeFromPositiveEngagementOnly) {
    ModelRows rows;
    rows.albums = {
        {.id = 1, .artist = 10, .label = "ECM", .year = 1990, .track_count = 5},
        {.id = 2, .artist = 11, .label = "Blue", .year = 2000, .track_count = 5},
        {.id = 3, .artist = 12, .label = "Skip", .year = 1950, .track_count = 5},
    };
    // Genre 100 collects 1 from album 1 and 4 from album 2, genre 101 collects 1. Divided by the
    // largest sum, 5, they become 1.0 and 0.2. Genre 102 belongs only to the skipped album and
    // must not appear.
    rows.genres = {{1, 100}, {1, 101}, {2, 100}, {3, 102}};
    rows.favourites = {{1, 1}, {2, 2}};   // engagement 2 and 4
    rows.recent_plays = {{3, now, 0.1}};  // only skipped
    const Model m = model_from_rows(rows, now);
    // Engagements 2 and 4 divided by 4. Artist 12 is missing altogether, not present with weight
    // 0.
    EXPECT_EQ(m.artist_weights, (std::unordered_map<std::int64_t, double>{{10, 0.5}, {11, 1.0}}));
    // Album 1 spreads 2 over two genres; album 2 puts 4 on one.
    EXPECT_EQ(m.genre_weights, (std::unordered_map<std::int64_t, double>{{100, 1.0}, {101, 0.2}}));
    EXPECT_EQ(m.label_weights,
              (std::unordered_map<std::string, double>{{"ECM", 0.5}, {"Blue", 1.0}}));
    ASSERT_TRUE(m.era);
    // Comes to about 1996.7; the skipped album's 1950 must not pull it down.
    EXPECT_DOUBLE_EQ(*m.era, (1990.0 * 2 + 2000.0 * 4) / 6);
    EXPECT_LT(m.find(3)->engagement, 0);
}

// Genre 7 is on all ten albums, so log(10 / 10 + 1); genre 8 is on one, so log(10 / 1 + 1). Genre
// 9 hangs on an id that has no Feat and is never counted.
TEST(AlbumModel, GenreRarity) {
    ModelRows rows = albums({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    for (std::int64_t id = 1; id <= 10; ++id)
        rows.genres.push_back({id, 7});
    rows.genres.push_back({4, 8});
    rows.genres.push_back({99, 9});  // an album without a record
    const Model m = model_from_rows(rows, now);
    EXPECT_DOUBLE_EQ(m.genre_rarity.at(7), std::log(2.0));
    EXPECT_DOUBLE_EQ(m.genre_rarity.at(8), std::log(11.0));
    EXPECT_FALSE(m.genre_rarity.contains(9));
}

// Plays newest first; returns the pairs of the model.
auto pairs_of(std::vector<ModelRows::RecentPlay> plays, std::int64_t album_count = 40) {
    // Only ids 1 to album_count get a record; 50 and 60, used below, lie beyond the default of 40
    // on purpose.
    ModelRows rows;
    for (std::int64_t id = 1; id <= album_count; ++id)
        rows.albums.push_back({.id = id, .track_count = 1});
    rows.recent_plays = std::move(plays);
    return model_from_rows(rows, now).pairs;
}

// The expected maps also fix the key order: album 2 is played last and comes first in the rows,
// yet the pair is {1, 2}.
TEST(AlbumModel, ListeningRuns) {
    using Pairs = std::unordered_map<std::pair<std::int64_t, std::int64_t>, double, PairHash>;
    // 2700 s apart: one run; 2701: two runs of one album each.
    EXPECT_EQ(pairs_of({{2, now, 1}, {1, now - 2700, 1}}), (Pairs{{{1, 2}, 1.0}}));
    EXPECT_TRUE(pairs_of({{2, now, 1}, {1, now - 2701, 1}}).empty());
    // A skip between two completed plays keeps the run and adds no album.
    EXPECT_EQ(pairs_of({{2, now, 1}, {3, now - 2000, 0.1}, {1, now - 4000, 1}}),
              (Pairs{{{1, 2}, 1.0}}));
    // Two plays of one album and one of another: one pair. The run's time is its newest counted
    // play (30 days old: weight one half), and the other albums have no record.
    EXPECT_EQ(pairs_of({{50, now - 30 * day_seconds, 1},
                        {50, now - 30 * day_seconds - 10, 1},
                        {60, now - 30 * day_seconds - 20, 1}}),
              (Pairs{{{50, 60}, 0.5}}));
    // One second apart and newest first, so all 31 albums fall into a single run, one more than
    // the limit, and the whole run is dropped, not cut to 30.
    std::vector<ModelRows::RecentPlay> plays;
    for (std::int64_t id = 1; id <= 31; ++id)
        plays.push_back({id, now - id, 1});
    EXPECT_TRUE(pairs_of(plays).empty());
    // Removes album 31; the 30 left form 30 × 29 / 2 = 435 pairs.
    plays.pop_back();
    EXPECT_EQ(pairs_of(plays).size(), 435u);
}

TEST(AlbumModel, NormalizedScalesToTheLargestValue) {
    using Map = std::unordered_map<std::string, double>;
    EXPECT_EQ(normalized(Map{{"a", 2}, {"b", 4}, {"c", -1}}), (Map{{"a", 0.5}, {"b", 1}}));
    EXPECT_TRUE(normalized(Map{{"a", 0}, {"b", -3}}).empty());
    // NaN must neither become the maximum nor stay in the result. A kept entry would fail the
    // comparison, as NaN equals nothing.
    EXPECT_EQ(normalized(Map{{"a", NAN}, {"b", 2}}), (Map{{"b", 1}}));
    EXPECT_TRUE(normalized(Map{}).empty());
}

// Uses the model's own serializer, so the stored text follows the format that deserialize reads.
// The result is placed between single quotes in SQL below, so the names must hold no apostrophe.
std::string credits_json(std::int64_t album, const std::vector<model::CreditGroup>& groups) {
    model::AlbumCredits credits;
    credits.albumId = album;
    credits.releaseId = "r";
    credits.album = groups;
    return credits.serialize();
}

TEST(AlbumModel, BuiltFromTheCatalogue) {
    testing::Library c;
    const auto jazz = c.write.genre("Jazz");
    const auto rock = c.write.genre("Rock");
    const auto artist = c.write.artist("Someone");
    std::vector<std::int64_t> t1;
    const auto a1 = c.album({.title = "One", .artist = artist, .year = 1990, .label = "ECM"}, 3,
                            &t1, {jazz, rock});
    std::vector<std::int64_t> t2;
    const auto a2 = c.album({.title = "Two"}, 2, &t2, {jazz});
    // An album whose only track is unavailable, and one on an offline source: no records, even
    // with plays and favourites.
    const auto gone = c.write.album({.title = "Gone"});
    const auto gone_track = c.track({.album = gone, .available = false});
    const auto offline = c.write.source("/offline", false);
    const auto away = c.write.album({.title = "Away"});
    c.write.track({.source = offline, .file_name = "x.flac", .album = away});
    // The newest play of the run belongs to the unavailable track, which lets the pair count below
    // show that such albums still take part.
    c.write.play(gone_track, now, 1.0);
    c.write.favorite(gone_track);

    // Two plays of one track, 1.0 and 0.6, give played_tracks 1 and play_weight 1.6. The 0.4 play
    // of the second track is below one half and adds to neither.
    c.write.play(t1[0], now - 100, 1.0);
    c.write.play(t1[0], now - 200, 0.6);
    c.write.play(t1[1], now - 300, 0.4);
    c.write.play(t2[0], now - 400, 1.0);
    c.write.favorite(t2[1]);
    // One group for each path: a name without an MBID is lower-cased, a role in capitals is not
    // recognised and drops "X", and a name with an MBID is replaced by it.
    c.write.exec("INSERT INTO album_credits (album_id, release_id, fetched_at, data) VALUES (" +
                 std::to_string(a1) + ", 'r', 0, '" +
                 credits_json(a1, {{.role = "producer", .names = {{.name = "Ünder", .mbid = {}}}},
                                   {.role = "Performing Orchestra", .names = {{.name = "X"}}},
                                   {.role = "performing orchestra",
                                    .names = {{.name = "Y", .mbid = "mb-y"}}}}) +
                 "')");
    // Unreadable credits must leave the album without keys and not fail the build.
    c.write.exec("INSERT INTO album_credits (album_id, release_id, fetched_at, data) VALUES (" +
                 std::to_string(a2) + ", 'r', 0, 'not json')");

    auto built = build_model(*c.library, now);
    // Asserted, not expected, because everything below dereferences the result.
    ASSERT_TRUE(built) << built.error().message;
    ASSERT_EQ(built->feats.size(), 2u);
    const Feat& one = *built->find(a1);
    EXPECT_EQ(one.artist, artist);
    EXPECT_EQ(one.label, "ECM");
    EXPECT_EQ(one.year, 1990);
    EXPECT_EQ(one.track_count, 3);
    EXPECT_EQ(one.played_tracks, 1);
    EXPECT_EQ(one.last_played, now - 100);
    EXPECT_DOUBLE_EQ(one.play_weight, 1.6);
    EXPECT_EQ(std::set<std::int64_t>(one.genres.begin(), one.genres.end()),
              (std::set<std::int64_t>{jazz, rock}));
    EXPECT_EQ(one.credit_keys, (std::unordered_set<std::string>{"ünder", "mb-y"}));
    const Feat& two = *built->find(a2);
    EXPECT_TRUE(two.credit_keys.empty());
    // One completed play gives 1 and the favourite 2, although they are on different tracks of the
    // album.
    EXPECT_DOUBLE_EQ(two.play_weight, 3.0);
    // One listening run: the album without a record takes part too.
    EXPECT_EQ(built->pairs.size(), 3u);
    // Row ids are given by the database, so min and max put the smaller one first as the keys
    // require.
    EXPECT_TRUE(built->pairs.contains({std::min(gone, a1), std::max(gone, a1)}));
}

}  // namespace
}  // namespace quillet::recommendations
