/*
 * Checks the mapping from transport methods to zone commands, then the two position methods at
 * their limits. Commands are compared as JSON text, which covers the command's name and its fields
 * together, and an absent command becomes the word "ignored" so that one table can hold both
 * outcomes.
 */
#include "app/QuilletUI/mpris_commands.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "app/QuilletKit/types/json_value.hpp"

namespace quillet::ui {
namespace {

namespace zc = kit::zone_commands;

std::string text(const std::optional<kit::ZoneCommand>& command) {
    return command ? kit::to_json_text(kit::JsonValue(command->fields())) : "ignored";
}

TEST(MprisCommands, EachTransportMethodSendsItsZoneCommand) {
    const struct {
        RemoteCommand remote;
        kit::ZoneCommand zone;
    } cases[] = {
        {RemoteCommand::play, zc::Play{}},           {RemoteCommand::pause, zc::Pause{}},
        {RemoteCommand::playPause, zc::PlayPause{}}, {RemoteCommand::next, zc::Next{}},
        {RemoteCommand::previous, zc::Previous{}},
    };
    // Both sides go through text(), so the comparison rests on the fields that each command
    // carries.
    for (const auto& c : cases)
        EXPECT_EQ(text(zoneCommandFor(c.remote)), text(c.zone));
}

// A track of four minutes, standing at one minute; the cases below are worked out from these two
// values.
const PositionContext kTrack{QStringLiteral("/org/mpris/MediaPlayer2/quillet/track/7"), 240'000'000,
                             60'000'000};

TEST(MprisCommands, SetPositionSeeksWithinTheCurrentTrackOnly) {
    // 83,456,789 µs becomes 83,456 ms and 999 µs becomes 0, as the rest is cut off and not
    // rounded. The length itself is still accepted, while one microsecond more is ignored.
    const struct {
        std::optional<PositionContext> current;
        QString trackId;
        std::int64_t positionUs;
        const char* expected;
    } cases[] = {
        {kTrack, kTrack.trackId, 83'456'789, R"({"command":"seek","positionMs":83456})"},
        {kTrack, kTrack.trackId, 0, R"({"command":"seek","positionMs":0})"},
        {kTrack, kTrack.trackId, 999, R"({"command":"seek","positionMs":0})"},
        {kTrack, kTrack.trackId, 240'000'000, R"({"command":"seek","positionMs":240000})"},
        // Outside the track, or for a track that is no longer the current one: ignored.
        {kTrack, kTrack.trackId, 240'000'001, "ignored"},
        {kTrack, kTrack.trackId, -1, "ignored"},
        {kTrack, QStringLiteral("/org/mpris/MediaPlayer2/quillet/track/8"), 1'000'000, "ignored"},
        {std::nullopt, kTrack.trackId, 1'000'000, "ignored"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(commandForSetPosition(c.current, c.trackId, c.positionUs)), c.expected)
            << c.positionUs;
}

TEST(MprisCommands, SeekMovesFromTheCurrentPosition) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // Each result is 60,000,000 µs plus the offset: with -10,000,500 that is 49,999,500 µs, cut to
    // 49,999 ms. Adding 180,000,000 lands exactly on the end and still seeks; one more gives next.
    // kMax overflows the sum and must count as past the end, while kMin gives a large negative sum
    // that is raised to 0.
    const struct {
        std::optional<PositionContext> current;
        std::int64_t offsetUs;
        const char* expected;
    } cases[] = {
        {kTrack, 5'000'000, R"({"command":"seek","positionMs":65000})"},
        {kTrack, -10'000'500, R"({"command":"seek","positionMs":49999})"},
        {kTrack, 0, R"({"command":"seek","positionMs":60000})"},
        // Before the start: the start; past the end: the next track.
        {kTrack, -61'000'000, R"({"command":"seek","positionMs":0})"},
        {kTrack, kMin, R"({"command":"seek","positionMs":0})"},
        {kTrack, 180'000'000, R"({"command":"seek","positionMs":240000})"},
        {kTrack, 180'000'001, R"({"command":"next"})"},
        {kTrack, kMax, R"({"command":"next"})"},
        {std::nullopt, 5'000'000, "ignored"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(commandForSeek(c.current, c.offsetUs)), c.expected) << c.offsetUs;
}

}  // namespace
}  // namespace quillet::ui
