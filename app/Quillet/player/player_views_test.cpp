// The player views' rules on plain values.
#include "app/Quillet/player/player_views.hpp"

#include <gtest/gtest.h>

namespace quillet::app::player_views {
namespace {

namespace zc = kit::zone_commands;
using kit::RepeatMode;
using Mode = kit::schemas::RepeatMode;

// Sets just the two fields that the player bar commands read; the overload further down fills in
// those of the zone picker.
kit::schemas::ZoneState zone(kit::schemas::RepeatMode repeat, bool shuffle) {
    kit::schemas::ZoneState z;
    z._repeat = repeat;
    z.shuffle = shuffle;
    return z;
}

TEST(PlayerBarRules, ShuffleFlipsAndRepeatCyclesWithTrueAndAllWithoutAZone) {
    EXPECT_EQ(shuffleCommand(nullptr), kit::ZoneCommand(zc::SetShuffle{.shuffle = true}));
    // Named variables, because the commands take the zone by pointer.
    const auto on = zone(Mode::off, true);
    const auto off = zone(Mode::off, false);
    EXPECT_EQ(shuffleCommand(&on), kit::ZoneCommand(zc::SetShuffle{.shuffle = false}));
    EXPECT_EQ(shuffleCommand(&off), kit::ZoneCommand(zc::SetShuffle{.shuffle = true}));

    EXPECT_EQ(repeatCommand(nullptr), kit::ZoneCommand(zc::SetRepeat{.repeat = RepeatMode::all}));
    // Each pair goes from the schema's enum to the command's, and together they close the circle
    // back to off.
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
    // The separator stays, with its trailing space, when the album is missing.
    EXPECT_EQ(nowPlayingSubtitle(&track), "Nina Simone — ");
    track.album = "Pastel Blues";
    EXPECT_EQ(nowPlayingSubtitle(&track), "Nina Simone — Pastel Blues");
}

TEST(PlayerBarRules, TheOwnZoneIsNoSelectionOrTheOwnId) {
    EXPECT_TRUE(isOwnZone(std::nullopt, "mac-1"));
    EXPECT_TRUE(isOwnZone("mac-1", "mac-1"));
    EXPECT_FALSE(isOwnZone("kitchen", "mac-1"));
    // Ids are compared exactly, so a difference in case makes it another zone.
    EXPECT_FALSE(isOwnZone("MAC-1", "mac-1"));
}

// ----- zone picker

kit::schemas::ZoneState zone(const std::string& id, const std::string& playerId, bool online) {
    // The zone's id and its player's id are separate arguments because the picker uses both: id
    // for the check and the own zone, playerId for the symbol.
    kit::schemas::ZoneState z;
    z.id = id;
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
    // Without a selection the own zone is the one in effect, so "mac-me" carries the check. It is
    // also offline, which shows that its title gets both additions and that it stays enabled.
    const auto items = zoneMenuItems(zones, std::nullopt, "mac-me");
    const std::vector<ZoneMenuItem> expected = {
        {"mac-me", "Zone mac-me (this computer) — offline", "checkmark", true, true},
        {"kitchen", "Zone kitchen", kSpeakerPair, false, true},
        {"phone", "Zone phone — offline", "ipad.and.iphone", false, false},
        {"den", "Zone den", "laptopcomputer", false, true},
        {"attic", "Zone attic", "laptopcomputer", false, true},
    };
    // Compares whole items through the defaulted operator==, so order, titles, symbols and both
    // flags are covered at once.
    EXPECT_EQ(items, expected);

    // The selected zone's item carries the check instead of its device image.
    const auto kitchen = zoneMenuItems(zones, "kitchen", "mac-me");
    // The own zone has lost its check to the kitchen and falls through to the laptop symbol, as
    // "mac-me" has neither known prefix.
    EXPECT_EQ(kitchen[0].icon, "laptopcomputer");
    EXPECT_TRUE(kitchen[1].checked);
    EXPECT_EQ(kitchen[1].icon, "checkmark");
    // A selection that has left the list checks nothing.
    for (const auto& item : zoneMenuItems(zones, "gone", "mac-me"))
        EXPECT_FALSE(item.checked) << item.id.toStdString();
    // The own zone is not added when the list lacks it.
    EXPECT_TRUE(zoneMenuItems({}, std::nullopt, "mac-me").empty());
}

TEST(ZonePickerRules, ChoosingTheOwnZoneClearsTheSelection) {
    // The comparison is between optionals: the own id must come back as no value, not as an empty
    // string.
    EXPECT_EQ(selectionFor("mac-me", "mac-me"), std::nullopt);
    EXPECT_EQ(selectionFor("kitchen", "mac-me"), "kitchen");
}

// ----- queue panel

std::vector<kit::schemas::QueueEntry> entries(const std::vector<std::int64_t>& positions) {
    // Only the position is set, so auto_ stays unset, which the autoplay test below relies on.
    std::vector<kit::schemas::QueueEntry> items;
    for (auto position : positions) {
        kit::schemas::QueueEntry entry;
        entry.position = position;
        items.push_back(entry);
    }
    return items;
}

TEST(QueuePanelRules, RemovalsAndMovesSendTheRowsQueuePositions) {
    // Without gaps positions and offsets agree.
    const auto plain = entries({0, 1, 2, 3, 4});
    // The rows are given in descending order and the command must still name them in ascending
    // order.
    EXPECT_EQ(removeCommand(plain, {3, 1}), kit::ZoneCommand(zc::Remove{.positions = {1, 3}}));
    // Row 1 dropped before row 4 ends up as row 3, because the rows between move up by one. The
    // upward drag below needs no such correction.
    EXPECT_EQ(moveCommand(plain, {1}, 4), kit::ZoneCommand(zc::Move{.from = 1, .to = 3}));
    EXPECT_EQ(moveCommand(plain, {4}, 1), kit::ZoneCommand(zc::Move{.from = 4, .to = 1}));
    // Of the two rows the lowest is moved, though it is given second. Destination 5 is the end of
    // a list of five, so it lands at row 4.
    EXPECT_EQ(moveCommand(plain, {2, 1}, 5), kit::ZoneCommand(zc::Move{.from = 1, .to = 4}));

    // A queue whose rows start at position 10 with a gap after 11.
    const auto gapped = entries({10, 11, 14, 15, 16});
    // Positions differ from offsets in every row here, so a command that sent offsets would fail.
    // For {1} to 4, the landing row is 3, whose position is 15. The last three cases yield no
    // command: no rows, a row outside the list, and a destination beyond the end, which is 5.
    const struct {
        std::vector<int> offsets;
        int destination;
        std::optional<kit::ZoneCommand> move;
    } moves[] = {
        {{1}, 4, zc::Move{.from = 11, .to = 15}},  // down: lands where row 3 was
        {{4}, 1, zc::Move{.from = 16, .to = 11}},  // up: lands where row 1 was
        {{0}, 5, zc::Move{.from = 10, .to = 16}},  // to the end
        {{3}, 0, zc::Move{.from = 15, .to = 10}},  // to the top
        {{1, 2}, 4, zc::Move{.from = 11, .to = 15}},
        {{}, 2, std::nullopt},
        {{7}, 2, std::nullopt},
        {{1}, 6, std::nullopt},
    };
    // The message gives the number of rows and the destination, to tell which case failed.
    for (const auto& m : moves) {
        EXPECT_EQ(moveCommand(gapped, m.offsets, m.destination), m.move)
            << m.offsets.size() << " to " << m.destination;
    }
    // The repeated row 3 is named once: the offsets reduce to {1, 3}, which hold positions 11 and
    // 15.
    EXPECT_EQ(removeCommand(gapped, {3, 1, 3}),
              kit::ZoneCommand(zc::Remove{.positions = {11, 15}}));
    // With no valid row left there is no command at all, rather than one with an empty list.
    EXPECT_EQ(removeCommand(gapped, {9}), std::nullopt);
    EXPECT_EQ(removeCommand(gapped, {}), std::nullopt);
}

TEST(QueuePanelRules, TheFirstAutoplayEntryAutoplayStateAndFormatLine) {
    EXPECT_EQ(firstAutoPosition(std::nullopt), std::nullopt);
    kit::schemas::Queue queue;
    queue.items = entries({0, 1, 2, 3});
    // Entries whose flag is unset do not count as added by autoplay.
    EXPECT_EQ(firstAutoPosition(queue), std::nullopt);
    // An explicit false is passed over too, and of the two entries set to true the earlier one
    // wins. Positions equal rows here, hence 2.
    queue.items[0].auto_ = false;
    queue.items[2].auto_ = true;
    queue.items[3].auto_ = true;
    EXPECT_EQ(firstAutoPosition(queue), 2);

    EXPECT_TRUE(autoplayOn(nullptr));
    // The flag is still unset in a fresh zone, and that counts as on; only a reported false turns
    // it off.
    kit::schemas::ZoneState zone;
    EXPECT_TRUE(autoplayOn(&zone));
    zone.autoplay = true;
    EXPECT_TRUE(autoplayOn(&zone));
    zone.autoplay = false;
    EXPECT_FALSE(autoplayOn(&zone));

    kit::schemas::AudioFormat format;
    format.codec = "flac";
    // Two channels alone have a word of their own, so mono is written as a count like the larger
    // layouts. The lower-case codec comes out in capitals.
    const std::pair<std::int64_t, const char*> lines[] = {
        {2, "FLAC · Stereo"}, {1, "FLAC · 1 ch"}, {6, "FLAC · 6 ch"}};
    for (const auto& [channels, line] : lines) {
        format.channels = channels;
        EXPECT_EQ(formatLine(format), line);
    }
}

}  // namespace
}  // namespace quillet::app::player_views
