/*
 * Pins down the JSON text of each zone command and the rules of command equality. The texts are
 * compared character by character, so a renamed key, a changed key order or a different number
 * format fails here.
 */
#include "app/QuilletKit/link/zone_command.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quillet::kit {
namespace {

namespace zc = zone_commands;

// Expected keys stand in alphabetical order, whatever order the arguments are written in:
// "autoplay" comes before "command", while "index" comes after it. The cases with an index of -1
// and with no tracks show that such values are passed on unchanged.
TEST(ZoneCommandFields, EachCommandWritesItsNameAndArguments) {
    const struct {
        ZoneCommand command;
        const char* json;
    } cases[] = {
        {zc::Seek{0}, R"({"command":"seek","positionMs":0})"},
        {zc::PlayTracks{{}, 0}, R"({"command":"playTracks","startIndex":0,"trackIds":[]})"},
        {zc::PlayTracks{{4, 5}, 1}, R"({"command":"playTracks","startIndex":1,"trackIds":[4,5]})"},
        {zc::AddToQueue{{5}, QueueMode::end},
         R"({"command":"addToQueue","mode":"end","trackIds":[5]})"},
        {zc::AddToQueue{{5}, QueueMode::next},
         R"({"command":"addToQueue","mode":"next","trackIds":[5]})"},
        {zc::JumpTo{-1}, R"({"command":"jumpTo","index":-1})"},
        {zc::Remove{{0, 9}}, R"({"command":"remove","positions":[0,9]})"},
        {zc::Move{1, 2}, R"({"command":"move","from":1,"to":2})"},
        {zc::SetShuffle{true}, R"({"command":"setShuffle","shuffle":true})"},
        {zc::SetRepeat{RepeatMode::one}, R"({"command":"setRepeat","repeat":"one"})"},
        {zc::SetVolume{0.5}, R"({"command":"setVolume","volume":0.5})"},
        {zc::SetAutoplay{false}, R"({"autoplay":false,"command":"setAutoplay"})"},
        {zc::Play{}, R"({"command":"play"})"},
        {zc::Pause{}, R"({"command":"pause"})"},
        {zc::PlayPause{}, R"({"command":"playPause"})"},
        {zc::Stop{}, R"({"command":"stop"})"},
        {zc::Next{}, R"({"command":"next"})"},
        {zc::Previous{}, R"({"command":"previous"})"},
        {zc::ClearQueue{}, R"({"command":"clearQueue"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_json_text(JsonValue(c.command.fields())), c.json);
}

TEST(ZoneCommandEquality, SameCommandWithEqualArguments) {
    EXPECT_FALSE(ZoneCommand(zc::Seek{0}) == ZoneCommand(zc::Seek{1}));
    EXPECT_TRUE(ZoneCommand(zc::Move{1, 2}) == ZoneCommand(zc::Move{1, 2}));
    // The same two numbers in swapped roles make a different command.
    EXPECT_FALSE(ZoneCommand(zc::Move{1, 2}) == ZoneCommand(zc::Move{2, 1}));
    EXPECT_FALSE(ZoneCommand(zc::Play{}) == ZoneCommand(zc::Pause{}));
    const ZoneCommand nan = zc::SetVolume{std::nan("")};
    // NaN differs from itself, so even one and the same object compares unequal; code that looks
    // for a changed command would see a change each time.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(ZoneCommand(zc::SetVolume{40}) == ZoneCommand(zc::SetVolume{40.0}));
}

}  // namespace
}  // namespace quillet::kit
