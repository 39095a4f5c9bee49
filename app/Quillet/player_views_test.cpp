// The player views' rules on plain values.
#include "app/Quillet/player_views.hpp"

#include <gtest/gtest.h>

namespace quillet::app::player_views {
namespace {

namespace zc = kit::zone_commands;
using kit::RepeatMode;
using Mode = kit::schemas::RepeatMode;

// Sets just the two fields these tests vary; the others keep their defaults.
kit::schemas::ZoneState zone(kit::schemas::RepeatMode repeat, bool shuffle) {
    kit::schemas::ZoneState z;
    z._repeat = repeat;
    z.shuffle = shuffle;
    return z;
}

TEST(PlayerBarRules, ShuffleFlipsAndRepeatCyclesWithTrueAndAllWithoutAZone) {
    // No zone counts as shuffle being off, so the command turns it on.
    EXPECT_EQ(shuffleCommand(nullptr), kit::ZoneCommand(zc::SetShuffle{.shuffle = true}));
    const auto on = zone(Mode::off, true);
    const auto off = zone(Mode::off, false);
    EXPECT_EQ(shuffleCommand(&on), kit::ZoneCommand(zc::SetShuffle{.shuffle = false}));
    EXPECT_EQ(shuffleCommand(&off), kit::ZoneCommand(zc::SetShuffle{.shuffle = true}));

    // Without a zone the cycle starts as if repeat were off, which leads to all.
    EXPECT_EQ(repeatCommand(nullptr), kit::ZoneCommand(zc::SetRepeat{.repeat = RepeatMode::all}));
    // Each pair holds the mode the zone reports and the one the command must ask for. The last
    // pair closes the circle: three presses from off go through all and one back to off.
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
    // A single space, not an empty string, so the line of text keeps its height while nothing
    // plays.
    EXPECT_EQ(nowPlayingSubtitle(nullptr), " ");
    kit::schemas::Track track;
    track.artist = "Nina Simone";
    // The separator stays when the album is missing, with nothing after it.
    EXPECT_EQ(nowPlayingSubtitle(&track), "Nina Simone — ");
    track.album = "Pastel Blues";
    EXPECT_EQ(nowPlayingSubtitle(&track), "Nina Simone — Pastel Blues");
}

TEST(PlayerBarRules, TheOwnZoneIsNoSelectionOrTheOwnId) {
    // An absent selection means this computer's zone, so it counts as the own zone whatever the
    // player id is.
    EXPECT_TRUE(isOwnZone(std::nullopt, "mac-1"));
    EXPECT_TRUE(isOwnZone("mac-1", "mac-1"));
    EXPECT_FALSE(isOwnZone("kitchen", "mac-1"));
    // Ids are compared case-sensitively.
    EXPECT_FALSE(isOwnZone("MAC-1", "mac-1"));
}

// ----- zone picker

kit::schemas::ZoneState zone(const std::string& id, const std::string& playerId, bool online) {
    kit::schemas::ZoneState z;
    z.id = id;
    // The name is derived from the id, so the zone "den" appears as "Zone den" in the expected
    // titles.
    z.name = "Zone " + id;
    z.playerId = playerId;
    z.playerOnline = online;
    return z;
}

TEST(ZonePickerRules, ItemsNameMarkAndDisableTheZonesInTheirOrder) {
    const std::vector<kit::schemas::ZoneState> zones = {
        zone("mac-me", "mac-me", false),      // own zone, offline: still enabled
        zone("kitchen", "endpoint-k", true),  // loudspeakers
        zone("phone", "ios-p", false),        // offline elsewhere: disabled
        zone("den", "mac-den", true),         // another computer
        zone("attic", "Endpoint-a", true),    // prefixes are case-sensitive
    };
    // With no selection, the check goes to the zone whose player id is the own one.
    const auto items = zoneMenuItems(zones, std::nullopt, "mac-me");
    // The fields are id, title, icon, checked and enabled. The icon of an unchecked item follows
    // the start of the player id: "endpoint-k" gives the loudspeakers and "ios-p" the mobile
    // devices, while "mac-den" and the capitalised "Endpoint-a" both get the laptop.
    const std::vector<ZoneMenuItem> expected = {
        {"mac-me", "Zone mac-me (this computer) — offline", "checkmark", true, true},
        {"kitchen", "Zone kitchen", kSpeakerPair, false, true},
        {"phone", "Zone phone — offline", "ipad.and.iphone", false, false},
        {"den", "Zone den", "laptopcomputer", false, true},
        {"attic", "Zone attic", "laptopcomputer", false, true},
    };
    EXPECT_EQ(items, expected);

    // The selected zone's item carries the check instead of its device image.
    const auto kitchen = zoneMenuItems(zones, "kitchen", "mac-me");
    // Once another zone is selected, the own one loses its check and shows its device image again.
    EXPECT_EQ(kitchen[0].icon, "laptopcomputer");
    EXPECT_TRUE(kitchen[1].checked);
    EXPECT_EQ(kitchen[1].icon, "checkmark");
    // A selection that has left the list checks nothing.
    for (const auto& item : zoneMenuItems(zones, "gone", "mac-me"))
        EXPECT_FALSE(item.checked) << item.id.toStdString();
    // The own zone is not added by itself: no zones means no items.
    EXPECT_TRUE(zoneMenuItems({}, std::nullopt, "mac-me").empty());
}

TEST(ZonePickerRules, ChoosingTheOwnZoneClearsTheSelection) {
    // Choosing the own zone gives no selection instead of its id, the form that isOwnZone accepts
    // for any player id.
    EXPECT_EQ(selectionFor("mac-me", "mac-me"), std::nullopt);
    EXPECT_EQ(selectionFor("kitchen", "mac-me"), "kitchen");
}

}  // namespace
}  // namespace quillet::app::player_views
