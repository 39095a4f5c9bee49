/*
 * Pins the JSON text and schemas of the For You feed records. The first test builds upwards, from
 * a mix to a section to a page, and reuses each expected text inside the next, so a change in an
 * inner record shows at each level above it. Sample tracks and albums, with their expected JSON,
 * come from the model fixture. The second test compares the schemas and then the names they refer
 * to, down to the records nested in albums and tracks.
 */
#include "model/feed_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// Each record is checked filled and nearly or fully empty, since an empty list or string must
// still be written with its key.
TEST(FeedJson, WritesPagesSectionsMixesAndRecommendations) {
    const Mix mix{.id = "mix-3",
                  .title = "Daily Mix 1",
                  .subtitle = "Jazz · 澄月 and more",
                  .tracks = {full_track()},
                  .artwork = {"ab12", "cd34"}};
    // The fixture's JSON is wrapped in std::string because two raw literals or character pointers
    // cannot be joined with +; one operand has to be a std::string.
    const std::string mix_json =
        R"({"id":"mix-3","title":"Daily Mix 1","subtitle":"Jazz · 澄月 and more","tracks":[)" +
        std::string(full_track_json) + R"(],"artwork":["ab12","cd34"]})";
    EXPECT_EQ(json::to_json(mix), mix_json);
    // A mix with just an id keeps all five keys, with "" for texts and [] for lists.
    EXPECT_EQ(json::to_json(Mix{.id = "deep-cuts"}),
              R"({"id":"deep-cuts","title":"","subtitle":"","tracks":[],"artwork":[]})");

    // No albums are set here. The expected text still has "albums":[] before the mixes, as both
    // lists are written whatever the kind is.
    const FeedSection mixes{.id = "daily-mixes",
                            .kind = "mixes",
                            .title = "Your Daily Mixes",
                            .reason = "r",
                            .mixes = {mix}};
    const std::string mixes_json =
        R"({"id":"daily-mixes","kind":"mixes","title":"Your Daily Mixes","reason":"r",)"
        R"("albums":[],"mixes":[)" +
        mix_json + "]}";
    EXPECT_EQ(json::to_json(mixes), mixes_json);
    // The opposite case: albums are filled, mixes are empty, and the unset title and reason become
    // "" instead of null.
    const FeedSection albums{.id = "more-5", .kind = "albums", .albums = {full_album()}};
    const std::string albums_json = R"({"id":"more-5","kind":"albums","title":"","reason":"",)"
                                    R"("albums":[)" +
                                    std::string(full_album_json) + R"(],"mixes":[]})";
    EXPECT_EQ(json::to_json(albums), albums_json);

    // Puts both kinds of section on one page and checks that they keep their order. The set
    // nextPage is written as the bare number 1.
    EXPECT_EQ(json::to_json(FeedPage{.sections = {mixes, albums}, .nextPage = 1}),
              R"({"sections":[)" + mixes_json + "," + albums_json + R"(],"nextPage":1})");
    // The last page, and any page past the end.
    EXPECT_EQ(json::to_json(FeedPage{}), R"({"sections":[],"nextPage":null})");

    // Shows the row without the kind and mixes keys that a FeedSection would have.
    EXPECT_EQ(json::to_json(RecommendationSection{
                  .id = "picked", .title = "t", .reason = "r", .albums = {full_album()}}),
              R"({"id":"picked","title":"t","reason":"r","albums":[)" +
                  std::string(full_album_json) + "]}");
    EXPECT_EQ(json::to_json(RecommendationSection{}),
              R"({"id":"","title":"","reason":"","albums":[]})");
}

TEST(FeedJson, Schemas) {
    // The nextPage key is nullable and so not in "required", although the writer prints it as null
    // on the last page. Sections is required even when empty.
    EXPECT_EQ(json::compose<FeedPage>().dump(), schema_text(R"({
      "type": "object",
      "description": "A page of the endless For You feed. Ask for `nextPage` while it is not null.",
      "required": ["sections"],
      "properties": {
        "nextPage": {"type": ["integer", "null"], "format": "int64"},
        "sections": {"type": "array", "items": {"$ref": "#/components/schemas/FeedSection"}}
      }
    })"));
    // Both albums and mixes are required, which matches the empty lists written above. The two
    // kinds are named in the description and not limited by an enum.
    EXPECT_EQ(json::compose<FeedSection>().dump(), schema_text(R"({
      "type": "object", "description": "One row of the For You feed: albums, or playable mixes.",
      "required": ["id", "kind", "title", "reason", "albums", "mixes"],
      "properties": {
        "albums": {"type": "array", "items": {"$ref": "#/components/schemas/Album"}},
        "id": {"type": "string"},
        "kind": {"type": "string", "description": "`albums` or `mixes`."},
        "mixes": {"type": "array", "items": {"$ref": "#/components/schemas/Mix"}},
        "reason": {"type": "string", "description": "Why this row is here."},
        "title": {"type": "string"}
      }
    })"));
    // The limit of four hashes is stated in the description alone; the schema has no maxItems. The
    // \" pairs are JSON escapes, so the quotes are part of the subtitle's example.
    EXPECT_EQ(json::compose<Mix>().dump(), schema_text(R"({
      "type": "object", "description": "A playable mix of tracks (Daily Mix, Deep cuts...).",
      "required": ["id", "title", "subtitle", "tracks", "artwork"],
      "properties": {
        "artwork": {"type": "array", "items": {"type": "string"},
                    "description": "Up to four artwork hashes for a mosaic cover."},
        "id": {"type": "string"},
        "subtitle": {"type": "string", "description": "\"澄月、Starloom and more\""},
        "title": {"type": "string"},
        "tracks": {"type": "array", "items": {"$ref": "#/components/schemas/Track"}}
      }
    })"));
    // All four keys are required, and albums uses the same Album reference as a feed section does,
    // so both kinds of row share one album schema.
    EXPECT_EQ(json::compose<RecommendationSection>().dump(), schema_text(R"({
      "type": "object",
      "description": "A row of suggested albums on the For You page, with the reason it was chosen.",
      "required": ["id", "title", "reason", "albums"],
      "properties": {
        "albums": {"type": "array", "items": {"$ref": "#/components/schemas/Album"}},
        "id": {"type": "string", "description": "Stable id: `artist-<id>`, `picked`, `rediscover`, `new`."},
        "reason": {"type": "string", "description": "One sentence that says why these albums are here."},
        "title": {"type": "string"}
      }
    })"));

    using Names = std::vector<std::string>;
    // Names come level by level: the section, then its Album and Mix, then what those refer to,
    // and last what Track refers to. Repeats are kept: ArtistRef is listed once through Album and
    // once through Track, so code that uses this list must cope with duplicates.
    EXPECT_EQ(referenced_names<FeedPage>(),
              (Names{"FeedSection", "Album", "Mix", "ArtistRef", "Track", "ArtistRef",
                     "AudioFormat", "ReplayGain"}));
    // Starting at Mix there is one path to ArtistRef, through Track, so it appears once.
    EXPECT_EQ(referenced_names<Mix>(), (Names{"Track", "ArtistRef", "AudioFormat", "ReplayGain"}));
    // Albums bring in ArtistRef but no track records, which keeps this list to two names.
    EXPECT_EQ(referenced_names<RecommendationSection>(), (Names{"Album", "ArtistRef"}));
}

}  // namespace
}  // namespace quillet::model
