/*
 * Checks how playlist records are written, how request bodies and smart list segments are read,
 * and which schemas they get. Three helpers turn the outcome of a read into one line of text,
 * either the values or the error, so that good and bad bodies share one table. Expected error
 * texts include line and column, so an edit to a body in the table may move the numbers. The
 * schema test compares composed schemas and then the component names they refer to.
 */
#include "model/playlist_json.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

TEST(PlaylistJson, WritesPlaylistsAndDetails) {
    // The name is free text and keeps its spelling, while kind is written with the enum text
    // favorites.
    const Playlist favourites{.id = 1,
                              .name = "Favourites",
                              .kind = PlaylistKind::favorites,
                              .trackCount = 1,
                              .durationMs = 245000,
                              .updatedAt = 1700000000};
    const std::string favourites_json =
        R"({"id":1,"name":"Favourites","kind":"favorites","trackCount":1,"durationMs":245000,)"
        R"("updatedAt":1700000000})";
    EXPECT_EQ(json::to_json(favourites), favourites_json);
    EXPECT_EQ(json::to_json(PlaylistDetail{.playlist = favourites, .tracks = {full_track()}}),
              R"({"playlist":)" + favourites_json + R"(,"tracks":[)" +
                  std::string(full_track_json) + "]}");
    // Unset members take their struct defaults: manual for kind, 0 for the counts and times, and
    // an empty array for tracks.
    EXPECT_EQ(json::to_json(PlaylistDetail{.playlist = {.id = 2, .name = "Empty"}}),
              R"({"playlist":{"id":2,"name":"Empty","kind":"manual","trackCount":0,)"
              R"("durationMs":0,"updatedAt":0},"tracks":[]})");
}

// Gives name and ids, as in "A [1]", or the error text. An empty name leaves a leading space,
// which the table expects.
std::string new_playlist(std::string_view body) {
    auto read = json::read<NewPlaylist>(body);
    return read ? fmt::format("{} {}", read->name, read->trackIds) : read.error().to_string();
}

// The markers in parentheses stand for members without a value, which tells an unchanged list from
// [], an empty replacement.
std::string update(std::string_view body) {
    auto read = json::read<PlaylistUpdate>(body);
    if (!read) return read.error().to_string();
    return fmt::format("{} {}", read->name.value_or("(same name)"),
                       read->trackIds ? fmt::format("{}", *read->trackIds) : "(same tracks)");
}

// Shows append when position holds no value, so null and a real position such as 0 stay distinct
// in the outcome.
std::string add_tracks(std::string_view body) {
    auto read = json::read<AddTracks>(body);
    if (!read) return read.error().to_string();
    return fmt::format("{} {}", read->trackIds,
                       read->position ? std::to_string(*read->position) : "append");
}

TEST(PlaylistJson, ReadsRequestBodies) {
    // In object bodies unknown keys are skipped even when repeated, while known keys are
    // case-sensitive and may come only once. A value of the wrong type is reported at its end: in
    // {"name":null} the null ends at column 12. A missing key is reported at the closing brace, so
    // {"trackIds":[1,2]} gives column 18.
    const struct {
        std::string (*read)(std::string_view);
        // In array bodies elements are taken in field order. ["A"] is enough for NewPlaylist
        // because trackIds is defaulted, but ["B"] fails for PlaylistUpdate, where a member
        // without a value must be given as null. One element too many counts as trailing
        // characters.
        const char* body;
        // 18446744073709551615 is a well-formed integer beyond the int64 range, so it fails as an
        // invalid value, while 1.5 and "x" fail as an invalid type.
        const char* outcome;
    } cases[] = {
        {new_playlist, R"({"name":"A"})", "A []"},
        {new_playlist, R"({"name":"","trackIds":[5,5,-1]})", " [5, 5, -1]"},
        {new_playlist, R"({"name":"A","note":1,"note":2})", "A []"},
        {new_playlist, R"(["A"])", "A []"},
        {new_playlist, R"(["A",[1]])", "A [1]"},
        {new_playlist, R"({"trackIds":[1,2]})", "missing field `name` at line 1 column 18"},
        {new_playlist, R"({"Name":"A"})", "missing field `name` at line 1 column 12"},
        {new_playlist, R"({"name":"A","name":"B"})", "duplicate field `name` at line 1 column 18"},
        {new_playlist, R"({"name":"A","trackIds":[1,"x"]})",
         "trackIds[1]: invalid type: string \"x\", expected i64 at line 1 column 29"},
        {new_playlist, R"({"name":"A","trackIds":null})",
         "trackIds: invalid type: null, expected a sequence at line 1 column 27"},
        {new_playlist, R"({"name":null})",
         "name: invalid type: null, expected a string at line 1 column 12"},
        {new_playlist, "5",
         "invalid type: integer `5`, expected struct NewPlaylist at line 1 column 1"},
        {new_playlist, "[]",
         "invalid length 0, expected struct NewPlaylist with 2 elements at line 1 column 2"},
        {new_playlist, R"(["A",[],1])", "trailing characters at line 1 column 9"},
        {update, "{}", "(same name) (same tracks)"},
        {update, R"({"name":null,"trackIds":[]})", "(same name) []"},
        {update, R"({"name":"B"})", "B (same tracks)"},
        {update, R"(["B",null])", "B (same tracks)"},
        {update, R"(["B"])",
         "invalid length 1, expected struct PlaylistUpdate with 2 elements at line 1 column 5"},
        {update, "true",
         "invalid type: boolean `true`, expected struct PlaylistUpdate at line 1 column 4"},
        {update, R"({"trackIds":[1.5]})",
         "trackIds[0]: invalid type: floating point `1.5`, expected i64 at line 1 column 16"},
        {add_tracks, R"({"trackIds":[5],"position":null})", "[5] append"},
        {add_tracks, R"({"trackIds":[5],"position":-3})", "[5] -3"},
        {add_tracks, R"([[5],null])", "[5] append"},
        {add_tracks, R"([[5]])",
         "invalid length 1, expected struct AddTracks with 2 elements at line 1 column 5"},
        {add_tracks, R"({"position":0})", "missing field `trackIds` at line 1 column 14"},
        {add_tracks, R"({"trackIds":[5],"position":"0"})",
         "position: invalid type: string \"0\", expected i64 at line 1 column 30"},
        {add_tracks, R"({"trackIds":[18446744073709551615]})",
         "trackIds[0]: invalid value: integer `18446744073709551615`, expected i64 at line 1 "
         "column 33"},
    };
    for (const auto& c : cases) {
        // The body is printed on failure, since the loop gives each row the same source line.
        EXPECT_EQ(c.read(c.body), c.outcome) << c.body;
    }
}

TEST(PlaylistJson, ReadsSmartListSegments) {
    // An expected that holds an error compares unequal to a value, so no separate success check is
    // needed.
    EXPECT_EQ(read_smart_playlist("most-played"), SmartPlaylist::mostPlayed);
    EXPECT_EQ(read_smart_playlist("recently-played"), SmartPlaylist::recentlyPlayed);
    EXPECT_EQ(read_smart_playlist("recently-added"), SmartPlaylist::recentlyAdded);
    // Matching is case-sensitive, and the refused segment is quoted as it came, followed by the
    // names in table order.
    EXPECT_EQ(read_smart_playlist("Most-Played").error(),
              "unknown variant `Most-Played`, expected one of `most-played`, `recently-played`, "
              "`recently-added`");
}

TEST(PlaylistJson, Schemas) {
    const std::string ids = R"({"type": "array", "items": {"type": "integer", "format": "int64"}})";
    EXPECT_EQ(json::compose<PlaylistKind>().dump(),
              schema_text(R"({"type": "string", "enum": ["manual", "favorites"]})"));
    EXPECT_EQ(json::compose<SmartPlaylist>().dump(), schema_text(R"({
      "type": "string", "description": "Built-in smart playlists.",
      "enum": ["most-played", "recently-played", "recently-added"]})"));
    EXPECT_EQ(json::compose<Playlist>().dump(), schema_text(R"({
      "type": "object",
      "required": ["id", "name", "kind", "trackCount", "durationMs", "updatedAt"],
      "properties": {
        "durationMs": {"type": "integer", "format": "int64"},
        "id": {"type": "integer", "format": "int64"},
        "kind": {"$ref": "#/components/schemas/PlaylistKind"},
        "name": {"type": "string"},
        "trackCount": {"type": "integer", "format": "int64"},
        "updatedAt": {"type": "integer", "format": "int64"}
      }
    })"));
    EXPECT_EQ(json::compose<PlaylistDetail>().dump(), schema_text(R"({
      "type": "object", "required": ["playlist", "tracks"],
      "properties": {
        "playlist": {"$ref": "#/components/schemas/Playlist"},
        "tracks": {"type": "array", "items": {"$ref": "#/components/schemas/Track"}}
      }
    })"));
    // trackIds is defaulted, so it is listed under properties but not under required.
    EXPECT_EQ(json::compose<NewPlaylist>().dump(), schema_text(R"({
      "type": "object", "required": ["name"],
      "properties": {"name": {"type": "string"}, "trackIds": )" +
                                                               ids + R"(}
    })"));
    // With both members optional there is no required key at all, rather than an empty array. Each
    // type also admits null, which is why the shared ids text does not fit here.
    EXPECT_EQ(json::compose<PlaylistUpdate>().dump(), schema_text(R"({
      "type": "object",
      "description": "Fields left out are not changed. `trackIds` replaces all items.",
      "properties": {
        "name": {"type": ["string", "null"]},
        "trackIds": {"type": ["array", "null"], "items": {"type": "integer", "format": "int64"}}
      }
    })"));
    EXPECT_EQ(json::compose<AddTracks>().dump(), schema_text(R"({
      "type": "object", "required": ["trackIds"],
      "properties": {
        "position": {"type": ["integer", "null"], "format": "int64",
                     "description": "Insert position; append when left out."},
        "trackIds": )" + ids + R"(
      }
    })"));

    using Names = std::vector<std::string>;
    EXPECT_EQ(referenced_names<Playlist>(), Names{"PlaylistKind"});
    // Playlist and Track come first as direct references, then PlaylistKind from Playlist, then
    // the three that Track brings.
    EXPECT_EQ(
        referenced_names<PlaylistDetail>(),
        (Names{"Playlist", "Track", "PlaylistKind", "ArtistRef", "AudioFormat", "ReplayGain"}));
    // Plain strings and integers are described inline, so the request bodies refer to no other
    // component.
    EXPECT_EQ(referenced_names<NewPlaylist>(), Names{});
    EXPECT_EQ(referenced_names<PlaylistUpdate>(), Names{});
    EXPECT_EQ(referenced_names<AddTracks>(), Names{});
}

}  // namespace
}  // namespace quillet::model
