/*
 * Tests the ranking on hand-made models, where each score can be worked out, and then the whole
 * path over a small catalogue. The catalogue tests also cover what must stay out: albums without
 * playable tracks, unknown ids and albums that share nothing with the seed.
 */
#include "server/recommendations/similar_albums.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model/credits.hpp"
#include "server/recommendations/recommendations_fixture.hpp"

namespace quillet::recommendations {
namespace {

using Ids = std::vector<std::int64_t>;

TEST(SimilarAlbums, AboveTheThresholdBestFirst) {
    // The model has no genre rarities, so each genre counts 1: album 5 shares 2 of 5 genres, 2.0 *
    // 0.4 = 0.8, which is not above the threshold. Album 4 gets 1.0 for the label and 0.75 for the
    // year.
    const Model m = testing::model_of({
        {.id = 1, .artist = 10, .genres = {1, 2}, .label = "L", .year = 2000},
        {.id = 2, .artist = 10},                // same artist: 3
        {.id = 3, .year = 2000},                // same year: 0.75
        {.id = 4, .label = "L", .year = 2000},  // 1.75
        {.id = 5, .genres = {1, 2, 3, 4, 5}},   // overlap 0.4: exactly 0.8
        {.id = 6, .artist = 10},                // 3, ties with 2
        {.id = 7, .artist = 10},
    });
    EXPECT_EQ(similar_album_ids(m, 1, 12), (Ids{2, 6, 7, 4}));
    EXPECT_EQ(similar_album_ids(m, 1, 2), (Ids{2, 6}));
    EXPECT_TRUE(similar_album_ids(m, 1, 0).empty());
    EXPECT_TRUE(similar_album_ids(m, 99, 12).empty());
}

TEST(SimilarAlbums, AtMostTheLimit) {
    std::vector<Feat> feats;
    for (std::int64_t id = 1; id <= 21; ++id)
        feats.push_back({.id = id, .artist = 10});
    // The seed itself is left out, so twelve results reach up to id 13.
    EXPECT_EQ(similar_album_ids(testing::model_of(std::move(feats)), 5, 12),
              (Ids{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13}));
}

TEST(SimilarAlbums, RecordsFromTheCatalogue) {
    testing::Library c;
    const auto artist = c.write.artist("Someone");
    const auto seed = c.album({.title = "Seed", .artist = artist}, 1);
    const auto like = c.album({.title = "Like", .artist = artist}, 1);
    const auto gone = c.write.album({.title = "Gone", .artist = artist});
    // Its only track is unavailable, so the album stays out although the shared artist alone would
    // score 3.
    c.track({.album = gone, .available = false});
    const auto found = similar_albums(*c.library, seed, 12, 1000);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().id, like);
    // An album with nothing playable, and an unknown id, have no similar albums.
    EXPECT_TRUE(similar_albums(*c.library, gone, 12, 1000)->empty());
    EXPECT_TRUE(similar_albums(*c.library, 999999, 12, 1000)->empty());
}

// Shared credits alone make an album similar to a seed that has credits.
TEST(SimilarAlbums, SharedCreditsFromTheCatalogue) {
    testing::Library c;
    const auto seed = c.album({.title = "Seed"}, 1);
    const auto credited = c.album({.title = "Credited"}, 1);
    const auto uncredited = c.album({.title = "Uncredited"}, 1);
    for (const auto album : {seed, credited}) {
        // Two shared names give 2 * 0.5 = 1.0, above 0.8; a single one would give 0.5 and find
        // nothing.
        model::AlbumCredits credits{
            .albumId = album,
            .releaseId = "r",
            .album = {{.role = "producer", .names = {{.name = "Ann"}, {.name = "Bob"}}}}};
        c.write.exec("INSERT INTO album_credits (album_id, release_id, fetched_at, data) VALUES (" +
                     std::to_string(album) + ", 'r', 0, '" + credits.serialize() + "')");
    }
    const auto found = similar_albums(*c.library, seed, 12, 1000);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(found->front().id, credited);
    // The credits term needs names on both sides, so a seed without credits gets nothing from it.
    EXPECT_TRUE(similar_albums(*c.library, uncredited, 12, 1000)->empty());
}

}  // namespace
}  // namespace quillet::recommendations
