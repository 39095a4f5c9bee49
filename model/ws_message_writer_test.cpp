/*
 * Compares written server messages with their exact JSON text. Small messages go through a table;
 * messages that embed a track or a zone are checked separately against the text of the embedded
 * record.
 */
#include "model/ws_message_writer.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "model/model_fixture.hpp"

namespace quillet::model {
namespace {

namespace sm = server_message;

// A message without members ends right after its tag. Infinity and NaN have no JSON number and
// become null. In the error text, quotes, the line break and control character 1 are escaped,
// while the ü stays as it is.
TEST(ServerMessageWriter, TypeFirstThenMembersInOrder) {
    struct Case {
        ServerMessage message;
        std::string text;
    };
    const std::vector<Case> cases = {
        {sm::ServerHello{1, {}}, R"({"type":"server.hello","apiVersion":1,"zones":[]})"},
        {sm::PlayerCancelPreload{}, R"({"type":"player.cancelPreload"})"},
        {sm::PlayerPlay{}, R"({"type":"player.play"})"},
        {sm::PlayerPause{}, R"({"type":"player.pause"})"},
        {sm::PlayerStop{}, R"({"type":"player.stop"})"},
        {sm::PlayerSeek{-1}, R"({"type":"player.seek","positionMs":-1})"},
        {sm::PlayerVolume{35.5}, R"({"type":"player.volume","volume":35.5})"},
        {sm::PlayerVolume{std::numeric_limits<double>::infinity()},
         R"({"type":"player.volume","volume":null})"},
        {sm::PlayerVolume{std::numeric_limits<double>::quiet_NaN()},
         R"({"type":"player.volume","volume":null})"},
        {sm::QueueChanged{"mac-1", 7}, R"({"type":"queue.changed","zoneId":"mac-1","version":7})"},
        {sm::LibraryChanged{}, R"({"type":"library.changed"})"},
        {sm::SourceStatus{}, R"({"type":"source.status","sources":[]})"},
        {sm::Error{"bad message: \"x\"\n\x01 ü"},
         R"({"type":"error","message":"bad message: \"x\"\n\u0001 ü"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(write_server_message(c.message), c.text);
}

TEST(ServerMessageWriter, EmbeddedRecordsUseTheirOwnWriters) {
    const Track track = testing::full_track();
    EXPECT_EQ(write_server_message(sm::PlayerLoad{track, "/api/stream/5", 1500, true}),
              R"({"type":"player.load","track":)" + std::string(testing::full_track_json) +
                  R"(,"url":"/api/stream/5","startMs":1500,"play":true})");
    EXPECT_EQ(write_server_message(sm::PlayerPreload{track, "/api/stream/5"}),
              R"({"type":"player.preload","track":)" + std::string(testing::full_track_json) +
                  R"(,"url":"/api/stream/5"})");

    ZoneState zone;
    zone.id = "z";
    zone.name = "Z";
    zone.playerId = "z";
    // The keys are given as b, a and sorted before they are stored, which is why the text below
    // has a first.
    zone.signalPath =
        json::Value(json::Value::Object{{"b", json::Value(true)}, {"a", nullptr}}).sorted();
    const std::string text = write_server_message(sm::ZoneStateChanged{zone});
    // The prefix is exactly 30 characters long, up to the opening quote of the first zone key. The
    // rest of the zone is checked only for its signal path and the closing brace.
    EXPECT_EQ(text.substr(0, 30), R"({"type":"zone.state","zone":{")");
    EXPECT_NE(text.find(R"("signalPath":{"a":null,"b":true})"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');
}

}  // namespace
}  // namespace quillet::model
