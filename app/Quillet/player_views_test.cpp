// The player views' rules on plain values.
#include "app/Quillet/player_views.hpp"

#include <gtest/gtest.h>

namespace quillet::app::player_views {
namespace {

namespace zc = kit::zone_commands;
using kit::RepeatMode;
using Mode = kit::schemas::RepeatMode;

kit::schemas::ZoneState zone(kit::schemas::RepeatMode repeat, bool shuffle) {
    kit::schemas::ZoneState z;
    z._repeat = repeat;
    z.shuffle = shuffle;
    return z;
}

TEST(PlayerBarRules, ShuffleFlipsAndRepeatCyclesWithTrueAndAllWithoutAZone) {
    EXPECT_EQ(shuffleCommand(nullptr), kit::ZoneCommand(zc::SetShuffle{.shuffle = true}));
    const auto on = zone(Mode::off, true);
    const auto off = zone(Mode::off, false);
    EXPECT_EQ(shuffleCommand(&on), kit::ZoneCommand(zc::SetShuffle{.shuffle = false}));
    EXPECT_EQ(shuffleCommand(&off), kit::ZoneCommand(zc::SetShuffle{.shuffle = true}));

    EXPECT_EQ(repeatCommand(nullptr), kit::ZoneCommand(zc::SetRepeat{.repeat = RepeatMode::all}));
    const std::pair<Mode, RepeatMode> cycle[] = {
        {Mode::off, RepeatMode::all},
        {Mode::all, RepeatMode::one},
        {Mode::one, RepeatMode::off},
    };
    for (const auto& [from, to] : cycle) {
        const auto z = zone(from, false);
        EXPECT_EQ(repeatCommand(&z), kit::ZoneCommand(zc::SetRepeat{.repeat = to}));
    }
}

TEST(PlayerBarRules, TheSubtitleKeepsItsLineWithoutATrackAndLeavesAMissingAlbumEmpty) {
    EXPECT_EQ(nowPlayingSubtitle(nullptr), " ");
    kit::schemas::Track track;
    track.artist = "Nina Simone";
    EXPECT_EQ(nowPlayingSubtitle(&track), "Nina Simone — ");
    track.album = "Pastel Blues";
    EXPECT_EQ(nowPlayingSubtitle(&track), "Nina Simone — Pastel Blues");
}

TEST(PlayerBarRules, TheOwnZoneIsNoSelectionOrTheOwnId) {
    EXPECT_TRUE(isOwnZone(std::nullopt, "mac-1"));
    EXPECT_TRUE(isOwnZone("mac-1", "mac-1"));
    EXPECT_FALSE(isOwnZone("kitchen", "mac-1"));
    EXPECT_FALSE(isOwnZone("MAC-1", "mac-1"));
}

}  // namespace
}  // namespace quillet::app::player_views
