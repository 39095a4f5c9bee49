/*
 * Pins the exact JSON text and the component schemas of albums, artists, genres and the two detail
 * records that nest them. The first test writes model values with json::to_json and compares whole
 * strings, so key order, nulls and empty arrays all count. The second composes the schema of the
 * same types and lists the other schemas they refer to. Sample values such as full_album() and
 * their expected text come from the fixtures, and the detail cases splice that text together.
 */
#include "model/album_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

TEST(AlbumJson, WritesAlbumsArtistsAndGenres) {
    EXPECT_EQ(json::to_json(full_album()), full_album_json);
    // No album artist: "artist" is null, not left out.
    EXPECT_EQ(json::to_json(Album{.id = 1, .title = "T"}),
              R"({"id":1,"title":"T","artist":null,"year":null,"label":null,"artwork":null,)"
              R"("trackCount":0,"durationMs":0,"maxSampleRate":0,"maxBitsPerSample":0,)"
              R"("addedAt":0})");

    // The album text is the one checked above, so what this adds is the wrapper: the two keys,
    // their order, and one track inside the brackets.
    EXPECT_EQ(json::to_json(AlbumDetail{.album = full_album(), .tracks = {full_track()}}),
              std::string(R"({"album":)") + std::string(full_album_json) + R"(,"tracks":[)" +
                  std::string(full_track_json) + "]}");
    // Tracks left at their default come out as [] and the key stays, so a reader of the answer can
    // loop over it without a null check.
    EXPECT_EQ(json::to_json(AlbumDetail{.album = full_album()}),
              std::string(R"({"album":)") + std::string(full_album_json) + R"(,"tracks":[]})");

    // Both optional fields, sortName and artwork, are set here to cover their string form; the
    // artist with id 9 below leaves them unset and gets null.
    const Artist artist{.id = 7,
                        .name = "澄月",
                        .sortName = "Cheng Yue",
                        .albumCount = 2,
                        .trackCount = 30,
                        .artwork = "ab12"};
    // A std::string rather than a view, because the detail cases below join it to raw literals
    // with +, which needs a std::string on one side.
    const std::string artist_json =
        R"({"id":7,"name":"澄月","sortName":"Cheng Yue","albumCount":2,"trackCount":30,)"
        R"("artwork":"ab12"})";
    EXPECT_EQ(json::to_json(artist), artist_json);
    EXPECT_EQ(json::to_json(Artist{.id = 9, .name = "X"}),
              R"({"id":9,"name":"X","sortName":null,"albumCount":0,"trackCount":0,)"
              R"("artwork":null})");

    // albums and appearsOn hold different record types, so both get one element to show that album
    // text lands in the first array and track text in the second.
    EXPECT_EQ(json::to_json(ArtistDetail{
                  .artist = artist, .albums = {full_album()}, .appearsOn = {minimal_track()}}),
              R"({"artist":)" + artist_json + R"(,"albums":[)" + std::string(full_album_json) +
                  R"(],"appearsOn":[)" + std::string(minimal_track_json) + "]}");
    EXPECT_EQ(json::to_json(ArtistDetail{.artist = artist}),
              R"({"artist":)" + artist_json + R"(,"albums":[],"appearsOn":[]})");

    // Genre writes trackCount before albumCount, the reverse of Artist. The unequal values 12 and
    // 2 would expose a swap.
    EXPECT_EQ(json::to_json(Genre{.id = 3, .name = "Jazz", .trackCount = 12, .albumCount = 2}),
              R"({"id":3,"name":"Jazz","trackCount":12,"albumCount":2})");
    // The name is a plain string, so an unset one is written as "" where an optional field would
    // give null.
    EXPECT_EQ(json::to_json(Genre{}), R"({"id":0,"name":"","trackCount":0,"albumCount":0})");
}

// Nullable scalars show up as a type pair such as string or null and stay off the required list,
// although to_json writes their keys. Counts and maxima default to 0 instead of null, so they are
// required.
TEST(AlbumJson, Schemas) {
    // `artist` is a plain reference outside the required list although null is written.
    EXPECT_EQ(json::compose<Album>().dump(), schema_text(R"({
      "type": "object",
      "required": ["id", "title", "trackCount", "durationMs", "maxSampleRate", "maxBitsPerSample",
                   "addedAt"],
      "properties": {
        "addedAt": {"type": "integer", "format": "int64"},
        "artist": {"$ref": "#/components/schemas/ArtistRef"},
        "artwork": {"type": ["string", "null"]},
        "durationMs": {"type": "integer", "format": "int64"},
        "id": {"type": "integer", "format": "int64"},
        "label": {"type": ["string", "null"]},
        "maxBitsPerSample": {"type": "integer", "format": "int64"},
        "maxSampleRate": {"type": "integer", "format": "int64",
                          "description": "Highest sample rate and bit depth among its tracks."},
        "title": {"type": "string"},
        "trackCount": {"type": "integer", "format": "int64"},
        "year": {"type": ["integer", "null"], "format": "int64"}
      }
    })"));
    EXPECT_EQ(json::compose<AlbumDetail>().dump(), schema_text(R"({
      "type": "object", "required": ["album", "tracks"],
      "properties": {
        "album": {"$ref": "#/components/schemas/Album"},
        "tracks": {"type": "array", "items": {"$ref": "#/components/schemas/Track"}}
      }
    })"));
    EXPECT_EQ(json::compose<Artist>().dump(), schema_text(R"({
      "type": "object", "required": ["id", "name", "albumCount", "trackCount"],
      "properties": {
        "albumCount": {"type": "integer", "format": "int64"},
        "artwork": {"type": ["string", "null"]},
        "id": {"type": "integer", "format": "int64"},
        "name": {"type": "string"},
        "sortName": {"type": ["string", "null"]},
        "trackCount": {"type": "integer", "format": "int64"}
      }
    })"));
    // The description of an array property sits beside items, on the property itself, not on the
    // referenced element schema.
    EXPECT_EQ(json::compose<ArtistDetail>().dump(), schema_text(R"({
      "type": "object", "required": ["artist", "albums", "appearsOn"],
      "properties": {
        "albums": {"type": "array", "items": {"$ref": "#/components/schemas/Album"},
                   "description": "Albums where this artist is the album artist."},
        "appearsOn": {"type": "array", "items": {"$ref": "#/components/schemas/Track"},
                      "description": "Tracks by this artist on other artists' albums."},
        "artist": {"$ref": "#/components/schemas/Artist"}
      }
    })"));
    EXPECT_EQ(json::compose<Genre>().dump(), schema_text(R"({
      "type": "object", "required": ["id", "name", "trackCount", "albumCount"],
      "properties": {
        "albumCount": {"type": "integer", "format": "int64"},
        "id": {"type": "integer", "format": "int64"},
        "name": {"type": "string"},
        "trackCount": {"type": "integer", "format": "int64"}
      }
    })"));

    using Names = std::vector<std::string>;
    EXPECT_EQ(referenced_names<Album>(), Names{"ArtistRef"});
    // Direct references come first, then those found inside them. Album adds one ArtistRef and
    // Track brings the rest; the repeat stays, as the list is not reduced to unique names.
    EXPECT_EQ(referenced_names<AlbumDetail>(),
              (Names{"Album", "Track", "ArtistRef", "ArtistRef", "AudioFormat", "ReplayGain"}));
    EXPECT_EQ(referenced_names<Artist>(), Names{});
    // The order follows the written keys (artist, albums, appearsOn), not the alphabetical order
    // of the schema's properties.
    EXPECT_EQ(referenced_names<ArtistDetail>(), (Names{"Artist", "Album", "Track", "ArtistRef",
                                                       "ArtistRef", "AudioFormat", "ReplayGain"}));
    EXPECT_EQ(referenced_names<Genre>(), Names{});
}

}  // namespace
}  // namespace quillet::model
