/*
 * Compares the composed schemas of the message unions with the expected JSON text. One helper
 * pulls the "type" value out of each variant, so that the variant order can be held against the
 * name arrays used for the messages themselves. Other tests spell out selected variants in full,
 * picked by their index in "oneOf", and the last one checks which named schemas are referred to
 * and in what order. A new variant in the middle of a union shifts the indexes used here.
 */
#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"
#include "model/ws_message_schema.hpp"

namespace quillet::model {
namespace {

using namespace testing;
using json::SchemaJson;

// The "type" value of each variant of a union, as its enum gives it.
std::vector<std::string> variant_types(const SchemaJson& union_schema) {
    std::vector<std::string> types;
    for (const SchemaJson& item : union_schema["oneOf"]) {
        // The zone command is an "allOf" of three parts, and its type object is the third. The
        // other variants carry "type" in their own properties.
        const SchemaJson& object = item.contains("allOf") ? item["allOf"][2] : item;
        const SchemaJson& values = object["properties"]["type"]["enum"];
        EXPECT_EQ(values.size(), 1u);
        // The tag is required in each variant and is listed after the message's own required
        // members.
        EXPECT_EQ(object["required"].back(), "type");
        types.push_back(values[0]);
    }
    return types;
}

// Both sides come from different sources: the schema text on the left, the arrays of wire names on
// the right. A variant that is left out, added twice or moved makes the lists differ.
TEST(MessageSchema, UnionsListEveryVariantInOrder) {
    const SchemaJson client = json::compose<ClientMessage>();
    const SchemaJson server = json::compose<ServerMessage>();
    EXPECT_EQ(variant_types(client),
              std::vector<std::string>(client_message_types.begin(), client_message_types.end()));
    EXPECT_EQ(variant_types(server),
              std::vector<std::string>(server_message_types.begin(), server_message_types.end()));
    EXPECT_EQ(client["description"], "Message from a client to the server.");
    EXPECT_EQ(server["description"], "Message from the server to clients.");
    // The two keys are "oneOf" and "description".
    EXPECT_EQ(client.size(), 2u);  // no discriminator, title or type
    EXPECT_EQ(server.size(), 2u);
}

TEST(MessageSchema, ClientVariants) {
    const SchemaJson client = json::compose<ClientMessage>();
    // The dumped text is compared, so the order of keys counts as well as their values. Properties
    // are sorted by name, while "required" keeps member order with "type" at the end: playerId,
    // name, kind, type.
    EXPECT_EQ(client["oneOf"][0].dump(), schema_text(R"({"type": "object",
      "description": "A player registers itself. The server creates its zone if needed.",
      "required": ["playerId", "name", "kind", "type"],
      "properties": {
        "capabilities": {"$ref": "#/components/schemas/PlayerCapabilities"},
        "kind": {"type": "string", "description": "`mac`, later `ios`, `endpoint`."},
        "name": {"type": "string"},
        "outputDevice": {"type": ["string", "null"]},
        "playerId": {"type": "string"},
        "type": {"type": "string", "enum": ["player.hello"]}}})"));
    // The empty schema of signalPath permits any JSON value. signalPath, trackId and volume are
    // absent from "required" because the message may come without them.
    EXPECT_EQ(client["oneOf"][1].dump(), schema_text(R"({"type": "object",
      "description": "Periodic state report (about once a second while playing).",
      "required": ["state", "positionMs", "type"],
      "properties": {
        "positionMs": {"type": "integer", "format": "int64"},
        "signalPath": {},
        "state": {"$ref": "#/components/schemas/PlayState"},
        "trackId": {"type": ["integer", "null"], "format": "int64"},
        "type": {"type": "string", "enum": ["player.state"]},
        "volume": {"type": ["number", "null"], "format": "double"}}})"));
    // Without a description for the message, the key is left out altogether and "required"
    // directly follows "type".
    EXPECT_EQ(client["oneOf"][5].dump(), schema_text(R"({"type": "object",
      "required": ["message", "type"],
      "properties": {
        "message": {"type": "string"},
        "trackId": {"type": ["integer", "null"], "format": "int64"},
        "type": {"type": "string", "enum": ["player.error"]}}})"));
    // The description stands twice, once on the type object and once beside "allOf".
    EXPECT_EQ(client["oneOf"][6].dump(), schema_text(R"({"allOf": [
        {"$ref": "#/components/schemas/ZoneCommand"},
        {"type": "object", "required": ["zoneId"], "properties": {"zoneId": {"type": "string"}}},
        {"type": "object", "description": "Control a zone.", "required": ["type"],
         "properties": {"type": {"type": "string", "enum": ["zone.command"]}}}],
      "description": "Control a zone."})"));
}

TEST(MessageSchema, ServerVariantsAndCapabilities) {
    const SchemaJson server = json::compose<ServerMessage>();
    EXPECT_EQ(server["oneOf"][0].dump(), schema_text(R"({"type": "object",
      "description": "First message after connecting.",
      "required": ["apiVersion", "zones", "type"],
      "properties": {
        "apiVersion": {"type": "integer", "format": "int32", "minimum": 0},
        "type": {"type": "string", "enum": ["server.hello"]},
        "zones": {"type": "array", "items": {"$ref": "#/components/schemas/ZoneState"}}}})"));
    // A message without members still has one required property, its tag.
    EXPECT_EQ(server["oneOf"][4].dump(), schema_text(R"({"type": "object",
      "required": ["type"],
      "properties": {"type": {"type": "string", "enum": ["player.play"]}}})"));
    EXPECT_EQ(server["oneOf"][11]["description"],
              "Tracks were added, changed or became (un)available. Refresh views.");
    EXPECT_EQ(server["oneOf"][13]["description"], "Answer to a message that could not be handled.");

    // The capabilities are a record of their own and not a union variant, so they have no "type"
    // property among their members.
    EXPECT_EQ(json::compose<PlayerCapabilities>().dump(), schema_text(R"({"type": "object",
      "required": ["softwareVolume"],
      "properties": {
        "maxBitsPerSample": {"type": ["integer", "null"], "format": "int64"},
        "maxSampleRate": {"type": ["integer", "null"], "format": "int64"},
        "softwareVolume": {"type": "boolean",
          "description": "The player can apply software volume (false means bit-perfect only)."}}})"));
}

TEST(MessageSchema, ReferencedSchemas) {
    // The first three are the references made by the messages; QueueMode and RepeatMode come from
    // inside ZoneCommand.
    EXPECT_EQ(referenced_names<ClientMessage>(),
              (std::vector<std::string>{"PlayerCapabilities", "PlayState", "ZoneCommand",
                                        "QueueMode", "RepeatMode"}));
    const auto server = referenced_names<ServerMessage>();
    // The range below takes five names from the start, which is undefined on a shorter vector, so
    // a failure must stop the test here. Names after the fifth come from the nested schemas and
    // are not compared.
    ASSERT_GE(server.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(server.begin(), server.begin() + 5),
              (std::vector<std::string>{"ZoneState", "Track", "Track", "ZoneState", "Source"}));
    // Its members are plain numbers and a boolean, which need no named schema.
    EXPECT_TRUE(referenced_names<PlayerCapabilities>().empty());
}

}  // namespace
}  // namespace quillet::model
