/*
 * Compares the whole composed schema of the zone command with a text written out by hand, then its
 * reference form and the components it needs. The expected text is laid out for reading and passed
 * through schema_text before it is compared with the compact dump, so a change of wording, order
 * or type in any command shows up here.
 */
#include "model/zone_command_schema.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// The schema of a command that has no fields: "command" is then the only property and the only
// required key. Seven of the 17 commands have this form.
std::string keyless(std::string_view command) {
    return R"({"type":"object","required":["command"],"properties":{"command":{"type":"string","enum":[")" +
           std::string(command) + R"("]}}})";
}

// The objects stand in the order of the command numbers. Inside each, the required list keeps the
// command's field order with "command" last, while the properties are sorted by name. For move
// that means required from, to, command, but properties command, from, to.
TEST(ZoneCommandSchema, OneObjectPerCommand) {
    const std::string int64 = R"({"type": "integer", "format": "int64"})";
    const std::string ids = R"({"type": "array", "items": {"type": "integer", "format": "int64"}})";
    const auto command = [](std::string_view name) {
        return R"({"type": "string", "enum": [")" + std::string(name) + R"("]})";
    };
    // startIndex is the one field here that is not required, and its type also allows null,
    // matching a reader that takes both forms. In the last object "autoplay" sorts ahead of
    // "command".
    const std::string expected = R"({"oneOf": [)" + keyless("play") + "," + keyless("pause") + "," +
                                 keyless("playPause") + "," + keyless("stop") + "," +
                                 keyless("next") + "," + keyless("previous") + R"(,
      {"type": "object", "required": ["positionMs", "command"],
       "properties": {"command": )" +
                                 command("seek") + R"(, "positionMs": )" + int64 + R"(}},
      {"type": "object", "description": "Replace the queue and start at `startIndex`.",
       "required": ["trackIds", "command"],
       "properties": {"command": )" +
                                 command("playTracks") + R"(,
                      "startIndex": {"type": ["integer", "null"], "format": "int64"},
                      "trackIds": )" +
                                 ids + R"(}},
      {"type": "object", "required": ["trackIds", "mode", "command"],
       "properties": {"command": )" +
                                 command("addToQueue") + R"(,
                      "mode": {"$ref": "#/components/schemas/QueueMode"}, "trackIds": )" +
                                 ids + R"(}},
      {"type": "object", "required": ["index", "command"],
       "properties": {"command": )" +
                                 command("jumpTo") + R"(, "index": )" + int64 + R"(}},
      {"type": "object", "required": ["positions", "command"],
       "properties": {"command": )" +
                                 command("remove") + R"(, "positions": )" + ids + R"(}},
      {"type": "object", "required": ["from", "to", "command"],
       "properties": {"command": )" +
                                 command("move") + R"(, "from": )" + int64 + R"(, "to": )" + int64 +
                                 R"(}},)" + keyless("clearQueue") + R"(,
      {"type": "object", "required": ["shuffle", "command"],
       "properties": {"command": )" +
                                 command("setShuffle") + R"(,
                      "shuffle": {"type": "boolean"}}},
      {"type": "object", "required": ["repeat", "command"],
       "properties": {"command": )" +
                                 command("setRepeat") + R"(,
                      "repeat": {"$ref": "#/components/schemas/RepeatMode"}}},
      {"type": "object", "required": ["volume", "command"],
       "properties": {"command": )" +
                                 command("setVolume") + R"(,
                      "volume": {"type": "number", "format": "double"}}},
      {"type": "object",
       "description": "Keep playing similar music when the queue runs out (on by default).",
       "required": ["autoplay", "command"],
       "properties": {"autoplay": {"type": "boolean"}, "command": )" +
                                 command("setAutoplay") + R"(}}
    ],
    "description": "Control of a zone, sent over WebSocket (`zone.command`) or `POST /api/zones/{id}/command`."
    })";
    EXPECT_EQ(json::compose<ZoneCommand>().dump(), schema_text(expected));
    // Other schemas refer to the command by this short form, while compose() gives the full
    // definition it points to.
    EXPECT_EQ(json::Schema<ZoneCommand>::property().dump(),
              R"({"$ref":"#/components/schemas/ZoneCommand"})");
    // Only addToQueue and setRepeat have fields that refer to a component, so two names are
    // expected, in command order.
    EXPECT_EQ(referenced_names<ZoneCommand>(),
              (std::vector<std::string>{"QueueMode", "RepeatMode"}));
}

}  // namespace
}  // namespace quillet::model
