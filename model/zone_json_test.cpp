/*
 * Checks the JSON of zone states and queues in three ways: the exact text written, the reading of
 * the enums from buffered values, and the composed schemas with the components they refer to.
 * Whole texts are compared, so key order and the writing of nulls and defaults are part of what is
 * fixed. The tracks come from the shared fixture as a value and its matching text, which keeps
 * their details out of these tests.
 */
#include "model/zone_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

TEST(ZoneJson, WritesZoneStates) {
    // Sets every field to something other than its default, so that a key tied to the wrong member
    // is likely to show. The signal path has "z" before "a" to prove that free JSON keeps its key
    // order.
    const ZoneState playing{
        .id = "mac-1",
        .name = "Desk",
        .playerId = "mac-1",
        .playerOnline = true,
        .state = PlayState::playing,
        .currentIndex = 2,
        .currentTrack = minimal_track(),
        .positionMs = 1500,
        .shuffle = true,
        .repeat = RepeatMode::one,
        .queueLength = 3,
        .queueVersion = 9,
        .volume = 35,
        .signalPath = json::parse_value(R"({"z":[1,2.5,"x"],"a":{"b":null}})").value(),
        .autoplay = true,
    };
    // The volume is set as 35 and expected as 35.0, since it is a floating-point field; the 1
    // inside the signal path stays an integer.
    const std::string playing_json =
        R"({"id":"mac-1","name":"Desk","playerId":"mac-1","playerOnline":true,)"
        R"("state":"playing","currentIndex":2,"currentTrack":)" +
        std::string(minimal_track_json) +
        R"(,"positionMs":1500,"shuffle":true,"repeat":"one","queueLength":3,"queueVersion":9,)"
        R"("volume":35.0,"signalPath":{"z":[1,2.5,"x"],"a":{"b":null}},"autoplay":true})";
    EXPECT_EQ(json::to_json(playing), playing_json);
    // appended_json has to give the same text as to_json, here and for the idle zone below.
    EXPECT_EQ(appended_json(playing), playing_json);

    // An empty queue; a track the catalogue could not supply keeps its index.
    ZoneState idle{.id = "z", .name = "n", .playerId = "z"};
    // Nothing is left out for being empty: unset optionals appear as null, and false, 0 and the
    // default enum values are written too.
    const std::string idle_json =
        R"({"id":"z","name":"n","playerId":"z","playerOnline":false,"state":"stopped",)"
        R"("currentIndex":null,"currentTrack":null,"positionMs":0,"shuffle":false,)"
        R"("repeat":"off","queueLength":0,"queueVersion":0,"volume":null,"signalPath":null,)"
        R"("autoplay":false})";
    EXPECT_EQ(json::to_json(idle), idle_json);
    EXPECT_EQ(appended_json(idle), idle_json);
    // The index and the track are written independently, so an index of 4 may stand beside a null
    // track.
    idle.currentIndex = 4;
    // A signal path need not be an object; a bare string is written as a JSON string.
    idle.signalPath = json::Value("bit-perfect");
    // The search text spans two keys, so it also relies on currentTrack being written directly
    // after currentIndex.
    EXPECT_NE(json::to_json(idle).find(R"("currentIndex":4,"currentTrack":null)"),
              std::string::npos);
    EXPECT_NE(json::to_json(idle).find(R"("signalPath":"bit-perfect")"), std::string::npos);
}

TEST(ZoneJson, WritesQueues) {
    // Positions keep their gaps where a track left the catalogue.
    const Queue queue{.zoneId = "z",
                      .version = 4,
                      .currentIndex = 0,
                      .items = {{.position = 0, .track = minimal_track()},
                                {.position = 2, .track = minimal_track(), .automatic = true}}};
    // The first entry does not set automatic and still gets "auto":false. Positions are written as
    // stored, 0 and then 2, and not renumbered from the place in the list.
    EXPECT_EQ(json::to_json(queue), R"({"zoneId":"z","version":4,"currentIndex":0,"items":[)"
                                    R"({"position":0,"track":)" +
                                        std::string(minimal_track_json) +
                                        R"(,"auto":false},{"position":2,"track":)" +
                                        std::string(minimal_track_json) + R"(,"auto":true}]})");
    // A queue without entries has an empty array for its items, not null.
    EXPECT_EQ(json::to_json(Queue{.zoneId = "z"}),
              R"({"zoneId":"z","version":0,"currentIndex":null,"items":[]})");
}

// Reads one enum and gives its text or the error. Each instantiation has the same signature, so a
// table can hold pointers to readers of different enums.
template <class T>
std::string read_enum(std::string_view text) {
    // value() throws on text that is not JSON, so the rows must be well formed; only the step from
    // value to enum is expected to fail.
    auto value = json::from_value<T>(json::parse_value(text).value());
    return value ? std::string(json::Codec<T>::text(*value)) : value.error().to_string();
}

// An enum value is either a string or a map whose single key is the text. The value under that key
// has to be empty, either null or {}, so {"paused":1} fails with "expected unit". No key and two
// keys give the same error. Other kinds, null among them, are refused before any text is compared.
TEST(ZoneJson, ReadsEnumValuesFromMessages) {
    const struct {
        std::string (*read)(std::string_view);
        const char* text;
        const char* outcome;
    } cases[] = {
        {read_enum<PlayState>, R"("buffering")", "buffering"},
        {read_enum<PlayState>, R"({"paused":null})", "paused"},
        {read_enum<PlayState>, R"({"paused":{}})", "paused"},
        {read_enum<PlayState>, R"("Playing")",
         "unknown variant `Playing`, expected one of `stopped`, `playing`, `paused`, `buffering`"},
        {read_enum<PlayState>, R"({"paused":1})", "invalid type: integer `1`, expected unit"},
        {read_enum<PlayState>, R"({"paused":null,"playing":null})",
         "invalid value: map, expected map with a single key"},
        {read_enum<PlayState>, R"({})", "invalid value: map, expected map with a single key"},
        {read_enum<PlayState>, "1.5", "invalid type: floating point `1.5`, expected string or map"},
        {read_enum<RepeatMode>, R"("all")", "all"},
        {read_enum<RepeatMode>, "null", "invalid type: null, expected string or map"},
        {read_enum<RepeatMode>, R"({"All":null})",
         "unknown variant `All`, expected one of `off`, `all`, `one`"},
        {read_enum<QueueMode>, R"("end")", "end"},
        {read_enum<QueueMode>, R"("last")", "unknown variant `last`, expected `next` or `end`"},
        {read_enum<QueueMode>, "[]", "invalid type: sequence, expected string or map"},
        {read_enum<QueueMode>, "true", "invalid type: boolean `true`, expected string or map"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(c.text), c.outcome) << c.text;
    }
}

// In the object schemas the properties are sorted by name, while the required lists follow the
// field order of the records.
TEST(ZoneJson, Schemas) {
    EXPECT_EQ(
        json::compose<PlayState>().dump(),
        schema_text(R"({"type":"string","enum":["stopped","playing","paused","buffering"]})"));
    EXPECT_EQ(json::compose<RepeatMode>().dump(),
              schema_text(R"({"type":"string","enum":["off","all","one"]})"));
    EXPECT_EQ(json::compose<QueueMode>().dump(),
              schema_text(R"({"type":"string","enum":["next","end"]})"));
    // Ten of the 15 fields are required. The others are the three that may be null by type or by
    // reference (currentIndex, currentTrack, volume), the free-form signalPath and the defaulted
    // autoplay. currentTrack is a bare reference that does not mention null.
    EXPECT_EQ(json::compose<ZoneState>().dump(), schema_text(R"({
      "type": "object",
      "description": "A playback target. In the MVP each player has exactly one zone with the same id.",
      "required": ["id", "name", "playerId", "playerOnline", "state", "positionMs", "shuffle",
                   "repeat", "queueLength", "queueVersion"],
      "properties": {
        "autoplay": {"type": "boolean",
                     "description": "Autoplay: similar music continues when the queue runs out."},
        "currentIndex": {"type": ["integer", "null"], "format": "int64",
                         "description": "Index into the queue, or null when the queue is empty."},
        "currentTrack": {"$ref": "#/components/schemas/Track"},
        "id": {"type": "string"},
        "name": {"type": "string"},
        "playerId": {"type": "string"},
        "playerOnline": {"type": "boolean"},
        "positionMs": {"type": "integer", "format": "int64"},
        "queueLength": {"type": "integer", "format": "int64"},
        "queueVersion": {"type": "integer", "format": "int64",
          "description": "Increases whenever the queue changes; refetch the queue when it does."},
        "repeat": {"$ref": "#/components/schemas/RepeatMode"},
        "shuffle": {"type": "boolean"},
        "signalPath": {
          "description": "Last Signal Path reported by the player (free-form JSON from the player)."},
        "state": {"$ref": "#/components/schemas/PlayState"},
        "volume": {"type": ["number", "null"], "format": "double",
          "description": "0-100, null when the player has no software volume (bit-perfect to a DAC)."}
      }
    })"));
    // "auto" is missing from the required list because it is defaulted, though the writer includes
    // it in each entry.
    EXPECT_EQ(json::compose<QueueEntry>().dump(), schema_text(R"({
      "type": "object", "required": ["position", "track"],
      "properties": {
        "auto": {"type": "boolean", "description": "Added by autoplay."},
        "position": {"type": "integer", "format": "int64"},
        "track": {"$ref": "#/components/schemas/Track"}
      }
    })"));
    EXPECT_EQ(json::compose<Queue>().dump(), schema_text(R"({
      "type": "object", "required": ["zoneId", "version", "items"],
      "properties": {
        "currentIndex": {"type": ["integer", "null"], "format": "int64"},
        "items": {"type": "array", "items": {"$ref": "#/components/schemas/QueueEntry"}},
        "version": {"type": "integer", "format": "int64"},
        "zoneId": {"type": "string"}
      }
    })"));

    using Names = std::vector<std::string>;
    // The types a zone state refers to directly come first, in field order: state, currentTrack,
    // repeat. The last three names are those that Track brings along.
    EXPECT_EQ(referenced_names<ZoneState>(), (Names{"PlayState", "Track", "RepeatMode", "ArtistRef",
                                                    "AudioFormat", "ReplayGain"}));
    // The queue names QueueEntry itself and reaches the rest through it, so this is the list of
    // QueueEntry below with one name in front.
    EXPECT_EQ(referenced_names<Queue>(),
              (Names{"QueueEntry", "Track", "ArtistRef", "AudioFormat", "ReplayGain"}));
    EXPECT_EQ(referenced_names<QueueEntry>(),
              (Names{"Track", "ArtistRef", "AudioFormat", "ReplayGain"}));
}

}  // namespace
}  // namespace quillet::model
