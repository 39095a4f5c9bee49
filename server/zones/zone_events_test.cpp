/*
 * Checks how a zone reacts to player reports, autoplay answers and connection changes. Each test
 * builds a small zone, calls its methods in the order a player would cause them, and compares the
 * returned effects, flattened to text by describe, with an expected string; an empty string means
 * no effects. The fields are then read directly, since a report can change state that the effects
 * don't show. Calls within a test build on each other, so moving one changes what the later ones
 * see.
 */
#include <gtest/gtest.h>

#include "server/zones/zone.hpp"
#include "server/zones/zone_fixture.hpp"

namespace quillet::zones {
namespace {

using model::PlayState;
using model::RepeatMode;
using testing::describe;
using testing::track_ids;
using testing::zone_of;

// Zones from zone_of have autoplay on, and the short queues used here would then add Autoplay
// effects to the expected strings: in {10, 11, 12} at slot 0 just two slots follow, which is
// enough to ask.
Zone without_autoplay(std::vector<std::int64_t> ids, std::optional<std::size_t> current) {
    Zone zone = zone_of(ids, current);
    zone.autoplay = false;
    return zone;
}

// The current slot is index 1, holding track 2, and the preloaded one is index 0, holding track 1.
// Each call names the track that the other kind of report would accept, so every one must fall at
// its own id check.
TEST(PlayerReport, ReportsAboutAnotherTrackChangeNothing) {
    Zone zone = without_autoplay({1, 2}, 1);
    zone.preloaded_index = 0;
    // A copy taken before the calls, so the fields are compared without relying on the values
    // zone_of gives them.
    const Zone before = zone;
    EXPECT_EQ(describe(zone.need_next(1)), "");
    EXPECT_EQ(describe(zone.track_ended(1)), "");
    EXPECT_EQ(describe(zone.track_started(2)), "");  // the current track, not the preloaded one
    EXPECT_EQ(describe(zone.player_state(PlayState::paused, 1, 5000, 10.0, json::Value("path"))),
              "");
    EXPECT_EQ(zone.state, before.state);
    EXPECT_EQ(zone.position_ms, before.position_ms);
    EXPECT_EQ(zone.volume, before.volume);
    EXPECT_FALSE(zone.signal_path);
    EXPECT_EQ(zone.preloaded_index, 0u);
}

// The first report carries a position of -20, which is clamped to 0, and no volume, which erases
// the 50 set above instead of keeping it.
TEST(PlayerReport, StateReportOverwritesStatePositionAndVolume) {
    Zone zone = without_autoplay({1}, 0);
    zone.volume = 50;
    EXPECT_EQ(
        describe(zone.player_state(PlayState::paused, 1, -20, std::nullopt, json::Value("dac"))),
        "ZoneChanged");
    EXPECT_EQ(zone.state, PlayState::paused);
    EXPECT_EQ(zone.position_ms, 0);
    EXPECT_FALSE(zone.volume);
    EXPECT_EQ(zone.signal_path, json::Value("dac"));
    // Without a track id the report applies; without a signal path the old one stays.
    EXPECT_EQ(
        describe(zone.player_state(PlayState::playing, std::nullopt, 900, 30.0, std::nullopt)),
        "ZoneChanged");
    EXPECT_EQ(zone.position_ms, 900);
    EXPECT_EQ(zone.volume, 30.0);
    EXPECT_EQ(zone.signal_path, json::Value("dac"));
}

// need_next and track_ended must agree on which slot follows, so both run on the same zone for
// each repeat mode. With three slots and the last one current, repeat all goes from index 2 to 0,
// while repeat off has nothing to follow and stays on 2, stopped.
TEST(PlayerReport, NeedNextAndTrackEndedByRepeatMode) {
    struct Case {
        const char* name;
        RepeatMode repeat;
        std::size_t current;
        std::string need_next;
        std::string track_ended;
        std::optional<std::size_t> current_after;
        PlayState state_after;
    };
    const std::vector<Case> cases = {
        {"middle slot", RepeatMode::off, 0, "Preload(11)",
         "RecordPlay(10) Load(play 11 @0) ZoneChanged Persist", 1, PlayState::buffering},
        {"last slot, repeat off, autoplay off", RepeatMode::off, 2, "",
         "RecordPlay(12) Stop ZoneChanged Persist", 2, PlayState::stopped},
        {"repeat one preloads and reloads the same track", RepeatMode::one, 1, "Preload(11)",
         "RecordPlay(11) Load(play 11 @0) ZoneChanged Persist", 1, PlayState::buffering},
        {"repeat all wraps to slot 0", RepeatMode::all, 2, "Preload(10)",
         "RecordPlay(12) Load(play 10 @0) ZoneChanged Persist", 0, PlayState::buffering},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zone zone = without_autoplay({10, 11, 12}, c.current);
        zone.repeat = c.repeat;
        // Nonzero, so that the 0 checked below shows that both loading the next slot and stopping
        // at the end reset the position.
        zone.position_ms = 170000;
        const std::int64_t track = zone.queue[c.current].track_id;
        // Has to come before track_ended, which can move the zone off this track; it also sets
        // preloaded_index where a slot follows, giving the last check something to find cleared.
        EXPECT_EQ(describe(zone.need_next(track)), c.need_next);
        EXPECT_EQ(describe(zone.track_ended(track)), c.track_ended);
        EXPECT_EQ(zone.current_index, c.current_after);
        EXPECT_EQ(zone.state, c.state_after);
        EXPECT_EQ(zone.position_ms, 0);
        EXPECT_FALSE(zone.preloaded_index);
    }
}

// A player that ends a track reports the end, then that it stopped; the zone has moved on by
// the time the stop arrives. That stop is not the zone's state: a seek or a play meanwhile acts
// on the slot the zone moved to, as it plays (or stands at the end of the queue), and the
// player's next report applies again.
TEST(PlayerReport, TheStopAfterATracksEndIsNotTheZonesState) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> queue;
        std::size_t current;
        RepeatMode repeat;
        model::ZoneCommand meanwhile;
        std::string effects;  // of the command that comes between the stop and the next report
        PlayState state;      // after that command
    };
    // In each case track 11 is still current after it ends: repeated, wrapped onto itself, or left
    // as the last slot. The stop that names 11 therefore passes the track id check, and only
    // stop_after_end_due can hold it back.
    const std::vector<Case> cases = {
        {"repeat one",
         {10, 11, 12},
         1,
         RepeatMode::one,
         model::zone_command::Seek{2500},
         "Seek(2500) ZoneChanged Persist",
         PlayState::buffering},
        {"repeat all, one track",
         {11},
         0,
         RepeatMode::all,
         model::zone_command::Seek{2500},
         "Seek(2500) ZoneChanged Persist",
         PlayState::buffering},
        {"repeat off, end of the queue",
         {10, 11},
         1,
         RepeatMode::off,
         model::zone_command::Play{},
         "Load(play 11 @0) ZoneChanged Persist",
         PlayState::buffering},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Zone zone = without_autoplay(c.queue, c.current);
        zone.repeat = c.repeat;
        zone.track_ended(11);
        EXPECT_EQ(
            describe(zone.player_state(PlayState::stopped, 11, 3000, std::nullopt, std::nullopt)),
            "");
        // The dropped report said 3000; had it been applied, the Play case would load at 3000
        // instead of 0.
        EXPECT_EQ(zone.position_ms, 0);
        // The seek gives a Seek and not a paused Load because the zone still counts as buffering.
        EXPECT_EQ(describe(zone.command(c.meanwhile)), c.effects);
        EXPECT_EQ(zone.state, c.state);
        // Only that one stop: the player's reports apply again, a stop among them.
        EXPECT_EQ(
            describe(zone.player_state(PlayState::stopped, 11, 700, std::nullopt, std::nullopt)),
            "ZoneChanged");
        EXPECT_EQ(zone.state, PlayState::stopped);
    }
    // A report of another state in its place is taken as it comes.
    Zone zone = without_autoplay({11}, 0);
    zone.repeat = RepeatMode::one;
    // Makes one stop due; the buffering report that follows uses that up, so the stop after it is
    // applied.
    zone.track_ended(11);
    EXPECT_EQ(describe(zone.player_state(PlayState::buffering, 11, 0, std::nullopt, std::nullopt)),
              "ZoneChanged");
    EXPECT_EQ(describe(zone.player_state(PlayState::stopped, 11, 0, std::nullopt, std::nullopt)),
              "ZoneChanged");
    EXPECT_EQ(zone.state, PlayState::stopped);
}

TEST(PlayerReport, TrackStartedStepsOntoThePreloadedSlot) {
    Zone zone = without_autoplay({10, 11, 12}, 0);
    zone.position_ms = 170000;
    // Sets preloaded_index to 1, without which the track_started below would be ignored.
    EXPECT_EQ(describe(zone.need_next(10)), "Preload(11)");
    EXPECT_EQ(describe(zone.track_started(11)), "RecordPlay(10) ZoneChanged Persist");
    EXPECT_EQ(zone.current_index, 1u);
    EXPECT_EQ(zone.state, PlayState::playing);
    EXPECT_EQ(zone.position_ms, 0);
    // The gapless player's late trackEnded for the previous track is ignored.
    EXPECT_EQ(describe(zone.track_ended(10)), "");
    // A state report still naming the previous track is ignored, volume included.
    EXPECT_EQ(describe(zone.player_state(PlayState::playing, 10, 1, 3.0, std::nullopt)), "");
}

TEST(Autoplay, AskedWhenTwoOrFewerSlotsFollow) {
    Zone zone = zone_of({1, 2, 3, 4, 5, 6, 7}, 2);  // 4 follow
    EXPECT_EQ(describe(zone.command(model::zone_command::Next{})),
              "Load(play 4 @0) ZoneChanged Persist");  // 3 follow
    // Index 4 of 7 leaves 2 slots, so the zone asks, with seeds from the current slot backwards.
    // Five tracks have been reached by now, which is also the cap on seeds.
    EXPECT_EQ(describe(zone.command(model::zone_command::Next{})),
              "Load(play 5 @0) Autoplay[5 4 3 2 1] ZoneChanged Persist");  // 2 follow
    EXPECT_TRUE(zone.autoplay_pending);
    // Not again while a request is pending.
    EXPECT_EQ(describe(zone.command(model::zone_command::Next{})),
              "Load(play 6 @0) ZoneChanged Persist");
}

TEST(Autoplay, NotAskedWithRepeat) {
    for (const RepeatMode repeat : {RepeatMode::all, RepeatMode::one}) {
        // One slot follows, few enough to ask, so repeat is the only thing that holds the request
        // back.
        Zone zone = zone_of({1, 2}, 0);
        zone.repeat = repeat;
        Effects out;
        zone.maybe_extend(out);
        EXPECT_EQ(describe(out), "");
        EXPECT_FALSE(zone.autoplay_pending);
    }
}

TEST(Autoplay, NeedNextAtTheEndWaitsForTheAnswerThenPreloads) {
    Zone zone = zone_of({1, 2}, 1);
    // Nothing follows the last slot, so need_next can't preload yet and leaves preload_wanted set
    // for append_auto.
    EXPECT_EQ(describe(zone.need_next(2)), "Autoplay[2 1]");
    EXPECT_TRUE(zone.preload_wanted);
    // Track 2 is in the queue already and is skipped. Track 30 comes twice and is kept twice, as
    // picks are compared with the queue from before the answer and not with each other.
    const std::vector<std::int64_t> picks = {2, 30, 31, 30};
    EXPECT_EQ(describe(zone.append_auto(picks)), "QueueChanged Persist(queue) Preload(30)");
    EXPECT_EQ(track_ids(zone), (std::vector<std::int64_t>{1, 2, 30, 31, 30}));
    EXPECT_TRUE(zone.queue[2].automatic);
    EXPECT_FALSE(zone.queue[1].automatic);
    // Index 2 is the first appended slot, the one right after the current track.
    EXPECT_EQ(zone.preloaded_index, 2u);
    EXPECT_FALSE(zone.preload_wanted);
    EXPECT_FALSE(zone.autoplay_pending);
    // The version rises once for the whole answer, not once for each of the three slots added.
    EXPECT_EQ(zone.queue_version, 2);
}

// Each case leaves append_auto by an early return. The pending flag must fall even so, or the zone
// could not ask again, while preload_wanted stays set so that a later answer with new tracks still
// leads to a preload.
TEST(Autoplay, AnswersThatAddNothingOnlyClearThePendingFlag) {
    struct Case {
        const char* name;
        bool autoplay;
        std::optional<std::size_t> current;
        std::vector<std::int64_t> picks;
    };
    for (const Case& c :
         {Case{"all queued already", true, 0, {1, 2}}, Case{"empty answer", true, 0, {}},
          Case{"autoplay turned off", false, 0, {9}},
          Case{"no current slot", true, std::nullopt, {9}}}) {
        SCOPED_TRACE(c.name);
        Zone zone = zone_of({1, 2}, c.current);
        zone.autoplay = c.autoplay;
        zone.autoplay_pending = true;
        zone.preload_wanted = true;
        EXPECT_EQ(describe(zone.append_auto(c.picks)), "");
        EXPECT_FALSE(zone.autoplay_pending);
        EXPECT_TRUE(zone.preload_wanted);
        EXPECT_EQ(track_ids(zone), (std::vector<std::int64_t>{1, 2}));
    }
}

// Under shuffle an added slot takes the queue's size at that moment as its original position: 2
// for the first pick, then 3 for the second.
TEST(Autoplay, AppendedWhileShuffledGetPlacesAfterTheOthers) {
    Zone zone = zone_of({1, 2}, 0);
    zone.shuffle = true;
    const std::vector<std::int64_t> picks = {5, 6};
    zone.append_auto(picks);
    EXPECT_EQ(zone.queue[2].original_position, 2);
    EXPECT_EQ(zone.queue[3].original_position, 3);
}

// Both calls stop the zone, but only the disconnect asks for a Persist. Neither touches
// current_index or the position, so the zone keeps its place while the player is away.
TEST(PlayerConnection, ConnectAndDisconnectStopTheZone) {
    Zone zone = zone_of({1, 2}, 1, PlayState::playing, 4000);
    zone.preloaded_index = 0;
    EXPECT_EQ(describe(zone.player_disconnected()), "ZoneChanged Persist");
    EXPECT_FALSE(zone.player_online);
    EXPECT_EQ(zone.state, PlayState::stopped);
    EXPECT_FALSE(zone.preloaded_index);
    EXPECT_EQ(zone.position_ms, 4000);  // play resumes there
    EXPECT_EQ(describe(zone.player_connected()), "ZoneChanged");
    EXPECT_TRUE(zone.player_online);
    EXPECT_EQ(zone.current_index, 1u);
}

}  // namespace
}  // namespace quillet::zones
