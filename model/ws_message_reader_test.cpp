/*
 * Checks how the reader turns the text of a client message into a ClientMessage, and the exact
 * words of its errors. Failing texts go through one table and a helper that flattens a result to a
 * single string. Accepted texts are read directly, then the expected alternative is taken out of
 * the variant and compared member by member. The cases cover both spellings of a message, an
 * object with named keys and an array with positional values, and a zone command whose keys sit
 * beside those of its message.
 */
#include "model/ws_message_reader.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quillet::model {
namespace {

// The text a client gets after "bad message: ".
std::string failure(std::string_view text) {
    auto message = read_client_message(text);
    // A text that is read gives a marker that equals none of the expected errors, so a case
    // accepted by mistake shows up as a plain text difference.
    if (message) return "(read)";
    return message.error().message_with_position();
}

TEST(ClientMessageReader, FailureTexts) {
    struct Case {
        std::string text;
        std::string error;
    };
    // 128 arrays inside each other. The text before the value of signalPath is 69 characters long,
    // so the error at column 196 falls on bracket 127. With the message object around it, that is
    // nesting level 128.
    const std::string nested = "[" + std::string(127, '[') + std::string(127, ']') + "]";
    // 18446744073709551615 is 2^64 - 1, above the i64 maximum of 2^63 - 1, so it is reported as an
    // invalid value. 1.0 is refused for its type, although it equals a whole number.
    const std::vector<Case> cases = {
        // the outer value: with line and column
        {"{", "EOF while parsing an object at line 1 column 1"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {R"({"type": true})",
         "invalid type: boolean `true`, expected variant identifier at line 1 "
         "column 13"},
        {R"({"type":5})",
         "invalid type: integer `5`, expected variant identifier at line 1 column 9"},
        {R"([null])", "invalid type: null, expected variant identifier at line 1 column 5"},
        {R"({"type":"player.bye"})",
         "unknown variant `player.bye`, expected one of `player.hello`, `player.state`, "
         "`player.needNext`, `player.trackStarted`, `player.trackEnded`, `player.error`, "
         "`zone.command` at line 1 column 20"},
        {R"({"a":1})", "missing field `type` at line 1 column 7"},
        {"[]", "missing field `type` at line 1 column 2"},
        {R"("hi")",
         R"(invalid type: string "hi", expected internally tagged enum ClientMessage at line 1 column 4)"},
        {"{\n\"type\":\"player.error\",\"type\":\"player.error\"}",
         "duplicate field `type` at line 2 column 28"},
        {R"({"type":"player.needNext","trackId":1} x)", "trailing characters at line 1 column 40"},
        {R"({"type":"player.state","state":"playing","positionMs":0,"signalPath":)" + nested + "}",
         "recursion limit exceeded at line 1 column 196"},
        // a message's own members: no position
        {R"({"type":"player.needNext","trackId":1.0})",
         "invalid type: floating point `1.0`, expected i64"},
        {R"({"type":"player.needNext","trackId":18446744073709551615})",
         "invalid value: integer `18446744073709551615`, expected i64"},
        {R"({"type":"player.hello","playerId":"p"})", "missing field `name`"},
        {R"({"type":"player.hello","playerId":"p","name":"n","kind":"mac","capabilities":{}})",
         "missing field `softwareVolume`"},
        {R"({"type":"player.hello","playerId":"p","name":"n","kind":"mac","capabilities":"x"})",
         R"(invalid type: string "x", expected struct PlayerCapabilities)"},
        {R"({"type":"player.hello","playerId":"p","name":"n","kind":"mac","capabilities":[1]})",
         "invalid length 1, expected struct PlayerCapabilities with 3 elements"},
        {R"(["zone.command","z","play"])",
         "invalid type: sequence, expected struct variant ClientMessage::ZoneCommand"},
        {R"(["player.error",1])",
         "invalid length 1, expected struct variant ClientMessage::PlayerError with 2 elements"},
        {R"(["player.needNext",1,2])", "invalid length 2, expected 1 element in sequence"},
        {R"({"type":"zone.command","command":"play"})", "missing field `zoneId`"},
        {R"({"type":"zone.command","zoneId":"a","zoneId":"b","command":"play"})",
         "duplicate field `zoneId`"},
        {R"({"type":"zone.command","zoneId":7,"command":"play"})",
         "invalid type: integer `7`, expected a string"},
        {R"({"type":"zone.command","zoneId":"z","command":"jump"})",
         "unknown variant `jump`, expected one of `play`, `pause`, `playPause`, `stop`, `next`, "
         "`previous`, `seek`, `playTracks`, `addToQueue`, `jumpTo`, `remove`, `move`, "
         "`clearQueue`, `setShuffle`, `setRepeat`, `setVolume`, `setAutoplay`"},
        {R"({"type":"player.state","state":"loud","positionMs":0})",
         "unknown variant `loud`, expected one of `stopped`, `playing`, `paused`, `buffering`"},
        {R"({"type":"player.trackEnded","trackId":1,"trackId":2})", "duplicate field `trackId`"},
    };
    // EXPECT lets the loop go on after a mismatch. The input is printed because the cases have no
    // names.
    for (const Case& c : cases)
        EXPECT_EQ(failure(c.text), c.error) << c.text;
}

TEST(ClientMessageReader, ObjectAndArrayForms) {
    // The type comes last here, so the members before it must be kept until the reader knows which
    // message they belong to. The unknown key "extra" is ignored, and null counts as none for an
    // optional member.
    auto hello =
        read_client_message(R"({"playerId":"mac-1","name":"Desk","kind":"mac","outputDevice":null,)"
                            R"("capabilities":null,"extra":[1],"type":"player.hello"})");
    // ASSERT ends the test here on failure, because a failed result has no value to look into
    // below.
    ASSERT_TRUE(hello) << hello.error().message;
    const auto& h = std::get<client_message::PlayerHello>(*hello);
    EXPECT_EQ(h.playerId, "mac-1");
    EXPECT_EQ(h.name, "Desk");
    EXPECT_EQ(h.kind, "mac");
    EXPECT_FALSE(h.outputDevice);
    EXPECT_FALSE(h.capabilities);

    // The nested record may be an array too: 192000, null and true land in maxSampleRate,
    // maxBitsPerSample and softwareVolume.
    auto caps = read_client_message(R"(["player.hello","p","n","k","DAC",[192000,null,true]])");
    ASSERT_TRUE(caps) << caps.error().message;
    const auto& c = std::get<client_message::PlayerHello>(*caps);
    EXPECT_EQ(c.outputDevice, "DAC");
    ASSERT_TRUE(c.capabilities);
    EXPECT_EQ(c.capabilities->maxSampleRate, 192000);
    EXPECT_FALSE(c.capabilities->maxBitsPerSample);
    EXPECT_TRUE(c.capabilities->softwareVolume);

    // Position alone decides the member: 12 is trackId, 3400 positionMs, 0.5 volume, and the
    // object is signalPath.
    auto state = read_client_message(R"(["player.state","paused",12,3400,0.5,{"b":1,"a":[2]}])");
    ASSERT_TRUE(state) << state.error().message;
    const auto& s = std::get<client_message::PlayerState>(*state);
    EXPECT_EQ(s.state, PlayState::paused);
    EXPECT_EQ(s.trackId, 12);
    EXPECT_EQ(s.positionMs, 3400);
    EXPECT_EQ(s.volume, 0.5);
    ASSERT_TRUE(s.signalPath);
    // The keys were sent as b, a and are kept as a, b.
    EXPECT_EQ(json::to_string(*s.signalPath), R"({"a":[2],"b":1})");

    auto empty = read_client_message(
        R"({"type":"player.state","state":"stopped","trackId":null,"positionMs":-5,)"
        R"("volume":null,"signalPath":null})");
    ASSERT_TRUE(empty);
    const auto& e = std::get<client_message::PlayerState>(*empty);
    EXPECT_FALSE(e.trackId);
    EXPECT_FALSE(e.volume);
    EXPECT_FALSE(e.signalPath);
    // The reader sets no lower bound of zero on a position.
    EXPECT_EQ(e.positionMs, -5);

    // The null holds the place of trackId; without it the text would stand in the wrong position.
    auto error = read_client_message(R"(["player.error",null,"decoder failed"])");
    ASSERT_TRUE(error);
    EXPECT_EQ(std::get<client_message::PlayerError>(*error).message, "decoder failed");
}

TEST(ClientMessageReader, ZoneCommandTakesTheCommandFromTheSameObject) {
    // The keys of two levels share one object: zoneId belongs to the message, positionMs to the
    // seek command inside it, and "note" to neither, which is no error.
    auto message = read_client_message(
        R"({"type":"zone.command","note":"x","zoneId":"mac-1","command":"seek",)"
        R"("positionMs":1500})");
    ASSERT_TRUE(message) << message.error().message;
    const auto& command = std::get<client_message::ZoneCommand>(*message);
    EXPECT_EQ(command.zoneId, "mac-1");
    EXPECT_EQ(std::get<zone_command::Seek>(command.command).positionMs, 1500);

    // The command and its keys may come before "type". 9223372036854775807 is 2^63 - 1, the
    // largest i64; passing it through a double would round it to 2^63.
    auto moved = read_client_message(
        R"({"command":"move","from":-1,"to":9223372036854775807,"zoneId":"z","type":"zone.command"})");
    ASSERT_TRUE(moved);
    const auto& move =
        std::get<zone_command::Move>(std::get<client_message::ZoneCommand>(*moved).command);
    EXPECT_EQ(move.from, -1);
    EXPECT_EQ(move.to, INT64_MAX);
}

}  // namespace
}  // namespace quillet::model
