/*
 * Checks the JSON text and the component schemas of the page, search and facet records. The first
 * test compares whole strings, so key order, nulls and empty arrays are all fixed by it. The
 * second compares the composed schema of each record and then the names it refers to, which show
 * whether nested components such as ArtistRef are reached. Expected track and album JSON comes
 * from the shared fixtures.
 */
#include "model/pages_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

TEST(PagesJson, WritesPagesSearchResultsAndFacets) {
    const std::string track = std::string(full_track_json);
    const std::string album = std::string(full_album_json);
    EXPECT_EQ(json::to_json(TrackPage{.total = 3, .items = {full_track(), minimal_track()}}),
              R"({"total":3,"items":[)" + track + "," + std::string(minimal_track_json) + "]}");
    // A page past the end keeps the total.
    EXPECT_EQ(json::to_json(TrackPage{.total = 3}), R"({"total":3,"items":[]})");
    EXPECT_EQ(json::to_json(AlbumPage{.total = 1, .items = {full_album()}}),
              R"({"total":1,"items":[)" + album + "]}");
    EXPECT_EQ(json::to_json(AlbumPage{}), R"({"total":0,"items":[]})");
    // Only id and name are set: the unset optional members appear as null and the unset counts as
    // 0, so no key is dropped.
    EXPECT_EQ(json::to_json(ArtistPage{.total = 1, .items = {Artist{.id = 2, .name = "A"}}}),
              R"({"total":1,"items":[{"id":2,"name":"A","sortName":null,"albumCount":0,)"
              R"("trackCount":0,"artwork":null}]})");
    EXPECT_EQ(json::to_json(ArtistPage{}), R"({"total":0,"items":[]})");

    EXPECT_EQ(json::to_json(SearchResult{.tracks = {full_track()},
                                         .albums = {full_album()},
                                         .artists = {Artist{.id = 2, .name = "A"}}}),
              R"({"tracks":[)" + track + R"(],"albums":[)" + album +
                  R"(],"artists":[{"id":2,"name":"A","sortName":null,"albumCount":0,)"
                  R"("trackCount":0,"artwork":null}]})");
    // The three keys stay present as empty arrays when there is nothing to report.
    EXPECT_EQ(json::to_json(SearchResult{}), R"({"tracks":[],"albums":[],"artists":[]})");

    // Numeric facet values are strings; a missing value is the empty string.
    const Facets facets{.sampleRates = {{"", 1}, {"96000", 4}},
                        .bits = {{"24", 5}},
                        .years = {{"2021", 2}},
                        .genres = {{"Jazz", 3}, {"Ambient", 3}},
                        .labels = {{"ECM", 1}},
                        .folders = {{"澄月", 5}}};
    // Entries keep the order they have in the struct: Jazz stays before Ambient at the same count
    // of 3. The folder name is written as UTF-8 text, not as numeric escapes.
    EXPECT_EQ(json::to_json(facets),
              R"({"sampleRates":[{"value":"","count":1},{"value":"96000","count":4}],)"
              R"("bits":[{"value":"24","count":5}],"years":[{"value":"2021","count":2}],)"
              R"("genres":[{"value":"Jazz","count":3},{"value":"Ambient","count":3}],)"
              R"("labels":[{"value":"ECM","count":1}],"folders":[{"value":"澄月","count":5}]})");
    EXPECT_EQ(json::to_json(Facets{}),
              R"({"sampleRates":[],"bits":[],"years":[],"genres":[],"labels":[],"folders":[]})");
}

TEST(PagesJson, Schemas) {
    // The three pages differ only in the item component: page("Album") yields a $ref to
    // #/components/schemas/Album. required follows the field order, total before items, while
    // properties are spelled by name, items before total.
    const auto page = [](std::string_view item) {
        return schema_text(
            R"({"type": "object", "required": ["total", "items"], "properties": {)"
            R"("items": {"type": "array", "items": {"$ref": "#/components/schemas/)" +
            std::string(item) + R"("}}, "total": {"type": "integer", "format": "int64"}}})");
    };
    EXPECT_EQ(json::compose<AlbumPage>().dump(), page("Album"));
    EXPECT_EQ(json::compose<TrackPage>().dump(), page("Track"));
    EXPECT_EQ(json::compose<ArtistPage>().dump(), page("Artist"));
    EXPECT_EQ(json::compose<SearchResult>().dump(), schema_text(R"({
      "type": "object", "required": ["tracks", "albums", "artists"],
      "properties": {
        "albums": {"type": "array", "items": {"$ref": "#/components/schemas/Album"}},
        "artists": {"type": "array", "items": {"$ref": "#/components/schemas/Artist"}},
        "tracks": {"type": "array", "items": {"$ref": "#/components/schemas/Track"}}
      }
    })"));
    EXPECT_EQ(json::compose<FacetValue>().dump(), schema_text(R"({
      "type": "object", "required": ["value", "count"],
      "properties": {"count": {"type": "integer", "format": "int64"}, "value": {"type": "string"}}
    })"));
    // Shared by the five facet lists without a description; folders is written out below because
    // its description sits beside type and items.
    const std::string list =
        R"({"type": "array", "items": {"$ref": "#/components/schemas/FacetValue"}})";
    EXPECT_EQ(json::compose<Facets>().dump(), schema_text(R"({
      "type": "object", "description": "Values offered by the Focus filters, with track counts.",
      "required": ["sampleRates", "bits", "years", "genres", "labels", "folders"],
      "properties": {
        "bits": )" + list + R"(,
        "folders": {"type": "array", "items": {"$ref": "#/components/schemas/FacetValue"},
                    "description": "Top-level folders."},
        "genres": )" + list + R"(, "labels": )" + list + R"(,
        "sampleRates": )" + list + R"(, "years": )" + list +
                                                          R"(
      }
    })"));

    using Names = std::vector<std::string>;
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(referenced_names<AlbumPage>(), (Names{"Album", "ArtistRef"}));
    EXPECT_EQ(referenced_names<TrackPage>(),
              (Names{"Track", "ArtistRef", "AudioFormat", "ReplayGain"}));
    EXPECT_EQ(referenced_names<ArtistPage>(), Names{"Artist"});
    // Direct references come first, then those of each in turn. ArtistRef appears twice, once
    // through Track and once through Album, because repeats are kept.
    EXPECT_EQ(referenced_names<SearchResult>(), (Names{"Track", "Album", "Artist", "ArtistRef",
                                                       "AudioFormat", "ReplayGain", "ArtistRef"}));
    EXPECT_EQ(referenced_names<FacetValue>(), Names{});
    // One entry per list: six fields refer to FacetValue, so six equal names.
    EXPECT_EQ(referenced_names<Facets>(), Names(6, "FacetValue"));
}

}  // namespace
}  // namespace quillet::model
