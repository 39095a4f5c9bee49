/*
 * Exercises `Zone::command` by comparing the emitted effects, written out as text, and the zone
 * left behind. Commands that can be described by a start and an end state sit in one table, which
 * a single test walks through. The separate tests after it cover what the table has no columns
 * for: the zone's volume, sequences of several commands, automatic slots and shuffled queues. They
 * drive the zone directly, without a hub or a player, so the effects are looked at and not carried
 * out.
 */
#include <algorithm>
#include <limits>

#include <gtest/gtest.h>

#include "server/zones/zone.hpp"
#include "server/zones/zone_fixture.hpp"

namespace quillet::zones {
namespace {

namespace cmd = model::zone_command;
using model::PlayState;
using model::RepeatMode;
using testing::describe;
using testing::track_ids;
using testing::zone_of;

// Short names for the table below, where the states appear in nearly every row.
constexpr auto stopped = PlayState::stopped;
constexpr auto playing = PlayState::playing;
constexpr auto paused = PlayState::paused;
constexpr auto buffering = PlayState::buffering;

// One command on one zone: what it emits and what the zone looks like afterwards.
struct Case {
    // Shown as the trace when a check fails, since the cases share one test.
    const char* name;
    // Track ids in play order; the slots are made from them by `zone_of`.
    std::vector<std::int64_t> queue;
    std::optional<std::size_t> current;
    // Playing unless a case says otherwise, so rows without a state describe a playing zone.
    PlayState state = playing;
    std::int64_t position = 0;
    model::ZoneCommand command;
    // The whole list in order, separated by spaces. `Persist(queue)` is the save that includes the
    // queue and plain `Persist` the one without it. An empty string means that the command
    // returned no effects, not even the tail.
    std::string effects;
    // The fields ending in `_after` default to their starting values, so a row names just what the
    // command changes, and a row without them asserts that nothing moved. These initialisers read
    // members declared above them, so the starting fields must stay first. The rows use designated
    // initialisers, which also have to follow the declaration order.
    std::vector<std::int64_t> queue_after = queue;
    std::optional<std::size_t> current_after = current;
    PlayState state_after = state;
    std::int64_t position_after = position;
    // Part of the starting zone; the mode after the command is not compared.
    RepeatMode repeat = RepeatMode::off;
    // Off here although a new zone has it on. Otherwise rows that load a track near the end of
    // their short queues would also emit an `Autoplay` effect.
    bool autoplay = false;
    // Set to show whether a command cancels a pending preload, drops it silently or leaves it
    // alone.
    std::optional<std::size_t> preloaded = std::nullopt;
};

// Rows are grouped by command, and many sit on either side of a limit. `previous` is tried at 3001
// ms, which gives `Seek(0)`, and at 3000 ms, which loads the slot before. Indices are tried at -1,
// one past the end and both ends of the 64-bit range, where a careless cast or subtraction would
// show.
const std::vector<Case>& cases() {
    // Built on the first call and kept, so the loop can hold references into it. In the row that
    // removes [5, 1, 1, -2] from four slots, 5 and -2 name no slot and the two 1s count once; the
    // queue becomes 1, 3, 4 and the current index goes from 3 to 2. In the row that removes the
    // playing last slot of three, index 2 is past the new end, so slot 1 with track 2 is loaded.
    static const std::vector<Case> all = {
        // play / pause / playPause / stop
        {.name = "play stopped, empty queue: tail only",
         .queue = {},
         .current = {},
         .state = stopped,
         .command = cmd::Play{},
         .effects = "ZoneChanged Persist"},
        {.name = "play stopped resumes at the kept position",
         .queue = {1, 2},
         .current = 1,
         .state = stopped,
         .position = 42000,
         .command = cmd::Play{},
         .effects = "Load(play 2 @42000) ZoneChanged Persist",
         .state_after = buffering},
        {.name = "play stopped without current starts slot 0",
         .queue = {1, 2},
         .current = {},
         .state = stopped,
         .command = cmd::Play{},
         .effects = "Load(play 1 @0) ZoneChanged Persist",
         .current_after = 0,
         .state_after = buffering},
        {.name = "play while playing: tail only",
         .queue = {1},
         .current = 0,
         .command = cmd::Play{},
         .effects = "ZoneChanged Persist"},
        {.name = "play paused resumes",
         .queue = {1},
         .current = 0,
         .state = paused,
         .command = cmd::Play{},
         .effects = "Play ZoneChanged Persist",
         .state_after = playing},
        {.name = "pause while playing",
         .queue = {1},
         .current = 0,
         .command = cmd::Pause{},
         .effects = "Pause ZoneChanged Persist",
         .state_after = paused},
        {.name = "pause while stopped: tail only",
         .queue = {1},
         .current = 0,
         .state = stopped,
         .command = cmd::Pause{},
         .effects = "ZoneChanged Persist"},
        {.name = "playPause while buffering pauses",
         .queue = {1},
         .current = 0,
         .state = buffering,
         .command = cmd::PlayPause{},
         .effects = "Pause ZoneChanged Persist",
         .state_after = paused},
        {.name = "playPause while paused plays",
         .queue = {1},
         .current = 0,
         .state = paused,
         .command = cmd::PlayPause{},
         .effects = "Play ZoneChanged Persist",
         .state_after = playing},
        {.name = "stop records the play",
         .queue = {1},
         .current = 0,
         .position = 9000,
         .command = cmd::Stop{},
         .effects = "RecordPlay(1 9000ms) Stop ZoneChanged Persist",
         .state_after = stopped,
         .position_after = 0},
        {.name = "stop while stopped: tail only",
         .queue = {1},
         .current = 0,
         .state = stopped,
         .command = cmd::Stop{},
         .effects = "ZoneChanged Persist"},
        // next
        {.name = "next without current: tail only",
         .queue = {1},
         .current = {},
         .command = cmd::Next{},
         .effects = "ZoneChanged Persist"},
        {.name = "next while playing",
         .queue = {1, 2, 3},
         .current = 0,
         .position = 5,
         .command = cmd::Next{},
         .effects = "RecordPlay(1 5ms) Load(play 2 @0) ZoneChanged Persist",
         .current_after = 1,
         .state_after = buffering,
         .position_after = 0},
        {.name = "next on the last slot, repeat off, stops",
         .queue = {1, 2},
         .current = 1,
         .position = 42000,
         .command = cmd::Next{},
         .effects = "RecordPlay(2 42000ms) Stop ZoneChanged Persist",
         .state_after = stopped,
         .position_after = 0},
        {.name = "next on the last slot while stopped still stops",
         .queue = {1, 2},
         .current = 1,
         .state = stopped,
         .command = cmd::Next{},
         .effects = "Stop ZoneChanged Persist"},
        {.name = "next on the last slot with repeat one wraps",
         .queue = {1, 2},
         .current = 1,
         .command = cmd::Next{},
         .effects = "Load(play 1 @0) ZoneChanged Persist",
         .current_after = 0,
         .state_after = buffering,
         .repeat = RepeatMode::one},
        {.name = "next while stopped moves without loading",
         .queue = {1, 2},
         .current = 0,
         .state = stopped,
         .command = cmd::Next{},
         .effects = "ZoneChanged Persist",
         .current_after = 1},
        {.name = "next while paused plays",
         .queue = {1, 2},
         .current = 0,
         .state = paused,
         .command = cmd::Next{},
         .effects = "Load(play 2 @0) ZoneChanged Persist",
         .current_after = 1,
         .state_after = buffering},
        // previous
        {.name = "previous at 3001 ms restarts the track",
         .queue = {1, 2},
         .current = 1,
         .position = 3001,
         .command = cmd::Previous{},
         .effects = "Seek(0) ZoneChanged Persist",
         .position_after = 0},
        {.name = "previous at 3000 ms steps back",
         .queue = {1, 2},
         .current = 1,
         .position = 3000,
         .command = cmd::Previous{},
         .effects = "Load(play 1 @0) ZoneChanged Persist",
         .current_after = 0,
         .state_after = buffering,
         .position_after = 0},
        {.name = "previous on slot 0, repeat off, reloads it",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::Previous{},
         .effects = "Load(play 1 @0) ZoneChanged Persist",
         .state_after = buffering},
        {.name = "previous on slot 0, repeat all, loads the last",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::Previous{},
         .effects = "Load(play 2 @0) ZoneChanged Persist",
         .current_after = 1,
         .state_after = buffering,
         .repeat = RepeatMode::all},
        {.name = "previous while stopped ignores the position",
         .queue = {1, 2},
         .current = 1,
         .state = stopped,
         .position = 9000,
         .command = cmd::Previous{},
         .effects = "ZoneChanged Persist",
         .current_after = 0,
         .position_after = 0},
        // seek
        {.name = "seek while playing",
         .queue = {1},
         .current = 0,
         .command = cmd::Seek{.positionMs = 1500},
         .effects = "Seek(1500) ZoneChanged Persist",
         .position_after = 1500},
        {.name = "seek to a negative position seeks to 0",
         .queue = {1},
         .current = 0,
         .position = 800,
         .command = cmd::Seek{.positionMs = INT64_MIN},
         .effects = "Seek(0) ZoneChanged Persist",
         .position_after = 0},
        {.name = "seek while stopped loads paused",
         .queue = {1},
         .current = 0,
         .state = stopped,
         .command = cmd::Seek{.positionMs = 700},
         .effects = "Load(paused 1 @700) ZoneChanged Persist",
         .state_after = paused,
         .position_after = 700},
        {.name = "seek without current: tail only",
         .queue = {},
         .current = {},
         .command = cmd::Seek{.positionMs = 700},
         .effects = "ZoneChanged Persist"},
        // playTracks
        {.name = "playTracks with an empty list: nothing",
         .queue = {1},
         .current = 0,
         .position = 42000,
         .command = cmd::PlayTracks{},
         .effects = ""},
        {.name = "playTracks from a playing track, autoplay on",
         .queue = {1},
         .current = 0,
         .position = 42000,
         .command = cmd::PlayTracks{.trackIds = {5, 6}},
         .effects = "RecordPlay(1 42000ms) Load(play 5 @0) Autoplay[5] QueueChanged "
                    "Persist(queue) ZoneChanged",
         .queue_after = {5, 6},
         .current_after = 0,
         .state_after = buffering,
         .position_after = 0,
         .autoplay = true},
        {.name = "playTracks start index past the end takes the last",
         .queue = {},
         .current = {},
         .state = stopped,
         .command = cmd::PlayTracks{.trackIds = {5, 6, 5}, .startIndex = 99},
         .effects = "Load(play 5 @0) QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {5, 6, 5},
         .current_after = 2,
         .state_after = buffering},
        {.name = "playTracks negative start index takes the first",
         .queue = {},
         .current = {},
         .state = stopped,
         .command = cmd::PlayTracks{.trackIds = {5, 6}, .startIndex = INT64_MIN},
         .effects = "Load(play 5 @0) QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {5, 6},
         .current_after = 0,
         .state_after = buffering},
        {.name = "playTracks drops a preload without CancelPreload",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::PlayTracks{.trackIds = {8}},
         .effects = "Load(play 8 @0) QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {8},
         .state_after = buffering,
         .preloaded = 1},
        // addToQueue
        {.name = "addToQueue next, nothing preloaded",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::AddToQueue{.trackIds = {7, 8}, .mode = model::QueueMode::next},
         .effects = "QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {1, 7, 8, 2}},
        {.name = "addToQueue end cancels a preload",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::AddToQueue{.trackIds = {1}, .mode = model::QueueMode::end},
         .effects = "CancelPreload QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {1, 2, 1},
         .preloaded = 1},
        {.name = "addToQueue next without current makes slot 0 current",
         .queue = {1},
         .current = {},
         .state = stopped,
         .command = cmd::AddToQueue{.trackIds = {9}, .mode = model::QueueMode::next},
         .effects = "QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {9, 1},
         .current_after = 0},
        {.name = "addToQueue with an empty list: nothing",
         .queue = {1},
         .current = 0,
         .command = cmd::AddToQueue{},
         .effects = ""},
        // jumpTo
        {.name = "jumpTo -1: tail only",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::JumpTo{.index = -1},
         .effects = "ZoneChanged Persist"},
        {.name = "jumpTo past the end: tail only",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::JumpTo{.index = INT64_MAX},
         .effects = "ZoneChanged Persist"},
        {.name = "jumpTo while paused plays",
         .queue = {1, 2},
         .current = 0,
         .state = paused,
         .position = 10,
         .command = cmd::JumpTo{.index = 1},
         .effects = "RecordPlay(1 10ms) Load(play 2 @0) ZoneChanged Persist",
         .current_after = 1,
         .state_after = buffering,
         .position_after = 0},
        // remove
        {.name = "remove [5, 1, 1, -2] on 4 removes slot 1",
         .queue = {1, 2, 3, 4},
         .current = 3,
         .command = cmd::Remove{.positions = {5, 1, 1, -2}},
         .effects = "QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {1, 3, 4},
         .current_after = 2},
        {.name = "remove with no position inside: nothing",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::Remove{.positions = {2, -1, INT64_MAX, INT64_MIN}},
         .effects = ""},
        {.name = "remove the current slot while paused loads the next paused",
         .queue = {1, 2, 3},
         .current = 1,
         .state = paused,
         .position = 500,
         .command = cmd::Remove{.positions = {1}},
         .effects = "Load(paused 3 @0) QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {1, 3},
         .current_after = 1,
         .position_after = 0},
        {.name = "remove the current last slot while playing plays the new last",
         .queue = {1, 2, 3},
         .current = 2,
         .command = cmd::Remove{.positions = {2}},
         .effects = "Load(play 2 @0) QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {1, 2},
         .current_after = 1,
         .state_after = buffering},
        {.name = "remove the current slot while stopped moves only",
         .queue = {1, 2, 3},
         .current = 0,
         .state = stopped,
         .position = 70,
         .command = cmd::Remove{.positions = {0}},
         .effects = "QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {2, 3},
         .current_after = 0,
         .position_after = 0},
        {.name = "remove every slot while playing stops",
         .queue = {1, 2},
         .current = 0,
         .position = 70,
         .command = cmd::Remove{.positions = {0, 1}},
         .effects = "Stop QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {},
         .current_after = {},
         .state_after = stopped,
         .position_after = 0},
        // move
        {.name = "move 2 to 2: nothing",
         .queue = {1, 2, 3},
         .current = 0,
         .command = cmd::Move{.from = 2, .to = 2},
         .effects = ""},
        {.name = "move out of range: nothing",
         .queue = {1, 2, 3},
         .current = 0,
         .command = cmd::Move{.from = 0, .to = 3},
         .effects = ""},
        {.name = "move negative: nothing",
         .queue = {1, 2, 3},
         .current = 0,
         .command = cmd::Move{.from = INT64_MIN, .to = 1},
         .effects = ""},
        {.name = "move carries the current slot",
         .queue = {1, 2, 3},
         .current = 0,
         .command = cmd::Move{.from = 0, .to = 2},
         .effects = "QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {2, 3, 1},
         .current_after = 2},
        {.name = "move 0 to 3 with current 2 makes it 1",
         .queue = {1, 2, 3, 4},
         .current = 2,
         .command = cmd::Move{.from = 0, .to = 3},
         .effects = "QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {2, 3, 4, 1},
         .current_after = 1},
        {.name = "move 3 to 0 with current 1 makes it 2",
         .queue = {1, 2, 3, 4},
         .current = 1,
         .command = cmd::Move{.from = 3, .to = 0},
         .effects = "QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {4, 1, 2, 3},
         .current_after = 2},
        // clearQueue
        {.name = "clearQueue while playing",
         .queue = {1, 2},
         .current = 1,
         .position = 3,
         .command = cmd::ClearQueue{},
         .effects = "RecordPlay(2 3ms) Stop QueueChanged Persist(queue) ZoneChanged",
         .queue_after = {},
         .current_after = {},
         .state_after = stopped,
         .position_after = 0},
        // setRepeat / setVolume / setShuffle to its value
        {.name = "setRepeat with a preload pending",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::SetRepeat{.repeat = RepeatMode::all},
         .effects = "CancelPreload Persist ZoneChanged",
         .preloaded = 1},
        {.name = "setRepeat to its value: tail only",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::SetRepeat{.repeat = RepeatMode::off},
         .effects = "ZoneChanged Persist",
         .preloaded = 1},
        {.name = "setVolume tells the player",
         .queue = {},
         .current = {},
         .command = cmd::SetVolume{.volume = 35.5},
         .effects = "Volume(35.5) ZoneChanged Persist"},
        {.name = "setVolume above the scale is held to it",
         .queue = {},
         .current = {},
         .command = cmd::SetVolume{.volume = 1e300},
         .effects = "Volume(100) ZoneChanged Persist"},
        {.name = "setVolume below the scale is held to it",
         .queue = {},
         .current = {},
         .command = cmd::SetVolume{.volume = -4},
         .effects = "Volume(0) ZoneChanged Persist"},
        {.name = "setShuffle to its value: tail only",
         .queue = {1, 2},
         .current = 0,
         .command = cmd::SetShuffle{.shuffle = false},
         .effects = "ZoneChanged Persist"},
    };
    return all;
}

// Runs each row on a fresh zone, so rows do not depend on one another. The checks are `EXPECT`s,
// so a failing row does not hide the ones after it.
TEST(ZoneCommand, EffectsAndResultingZone) {
    for (const Case& c : cases()) {
        Zone zone = zone_of(c.queue, c.current, c.state, c.position);
        // `zone_of` takes the queue, index, state and position; the remaining starting fields are
        // set by hand before the command runs.
        zone.repeat = c.repeat;
        zone.autoplay = c.autoplay;
        zone.preloaded_index = c.preloaded;
        // Taken before the command, because the version is compared as a difference and not as a
        // fixed number.
        const std::int64_t version = zone.queue_version;
        const Effects effects = zone.command(c.command);
        SCOPED_TRACE(c.name);
        // Compared as one string, so a missing, extra or reordered effect fails the row and the
        // message shows both lists.
        EXPECT_EQ(describe(effects), c.effects);
        EXPECT_EQ(track_ids(zone), c.queue_after);
        EXPECT_EQ(zone.current_index, c.current_after);
        EXPECT_EQ(zone.state, c.state_after);
        EXPECT_EQ(zone.position_ms, c.position_after);
        // The expected version comes from the expected effects: a row that announces a queue
        // change must raise it by exactly one, and any other row must leave it alone. A queue edit
        // without an announcement would fail here or in the track comparison above.
        const bool queue_announced = c.effects.find("QueueChanged") != std::string::npos;
        EXPECT_EQ(zone.queue_version, version + (queue_announced ? 1 : 0));
        // Loading a track makes an earlier preload meaningless. The row where `playTracks` starts
        // with slot 1 preloaded relies on this check, since it expects no `CancelPreload`.
        if (c.effects.find("Load") != std::string::npos) {
            EXPECT_FALSE(zone.preloaded_index);
        }
    }
}

// The command asks for 60 while the zone still says 20; the value changes when the player reports
// it.
TEST(ZoneCommand, SetVolumeLeavesTheZoneVolumeToThePlayersReport) {
    Zone zone = zone_of({}, std::nullopt);
    zone.volume = 20;
    zone.command(cmd::SetVolume{.volume = 60});
    EXPECT_EQ(zone.volume, 20);
    // Plays the part of the player's answer. It names no track, which is enough for the volume to
    // be taken over.
    zone.player_state(playing, std::nullopt, 0, 60.0, std::nullopt);
    EXPECT_EQ(zone.volume, 60);
}

// Infinity is refused like NaN and not clamped to 100, because the test is for a finite value. The
// tail still goes out, so the client gets the state again.
TEST(ZoneCommand, SetVolumeThatIsNotANumberTellsThePlayerNothing) {
    Zone zone = zone_of({}, std::nullopt);
    for (const double v :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(describe(zone.command(cmd::SetVolume{.volume = v})), "ZoneChanged Persist");
    }
}

// The counterpart of the row that resumes at 42000 ms: an explicit stop sets the position to 0, so
// the same `Play` has nothing to resume and loads at 0 instead of 60000.
TEST(ZoneCommand, PlayAfterStopStartsFromZero) {
    Zone zone = zone_of({1, 2}, 0, playing, 60000);
    zone.autoplay = false;
    zone.command(cmd::Stop{});
    EXPECT_EQ(describe(zone.command(cmd::Play{})), "Load(play 1 @0) ZoneChanged Persist");
}

// Slot 2 is current, so of the automatic slots 0, 2 and 3 just the last one goes. Slot 4 also lies
// ahead, but it is not automatic and stays.
TEST(ZoneCommand, SetAutoplayOffDropsOnlyUpcomingAutoplaySlots) {
    Zone zone = zone_of({1, 2, 3, 4, 5}, 2);
    zone.queue[0].automatic = true;  // played already: kept
    zone.queue[2].automatic = true;  // current: kept
    zone.queue[3].automatic = true;
    // Points at the slot about to be dropped, so the queue change has to emit `CancelPreload`
    // first.
    zone.preloaded_index = 3;
    EXPECT_EQ(describe(zone.command(cmd::SetAutoplay{.autoplay = false})),
              "CancelPreload QueueChanged Persist(queue) ZoneChanged");
    EXPECT_EQ(track_ids(zone), (std::vector<std::int64_t>{1, 2, 3, 5}));
    // The removed slot lies behind the current one, so the index does not move.
    EXPECT_EQ(zone.current_index, 2u);
    EXPECT_FALSE(zone.autoplay);

    // Nothing to drop: the tail alone; turning it on again asks for tracks near the end.
    EXPECT_EQ(describe(zone.command(cmd::SetAutoplay{.autoplay = false})), "ZoneChanged Persist");
    // After the drop one slot follows the current one, which is within the limit of two, so more
    // tracks are asked for. The effect lists the current track and those before it, latest first.
    // No queue change is announced yet, since nothing has been added.
    EXPECT_EQ(describe(zone.command(cmd::SetAutoplay{.autoplay = true})),
              "Autoplay[3 2 1] ZoneChanged Persist");
}

// With no current slot the first index is the one held back, although that slot is automatic too.
// Slots 1 and 2 are dropped.
TEST(ZoneCommand, SetAutoplayOffWithoutCurrentKeepsSlotZero) {
    Zone zone = zone_of({1, 2, 3}, std::nullopt, stopped);
    for (Slot& slot : zone.queue)
        slot.automatic = true;
    zone.command(cmd::SetAutoplay{.autoplay = false});
    EXPECT_EQ(track_ids(zone), (std::vector<std::int64_t>{1}));
}

// Start index 3 names track 13 in the order the client sent. The shuffle brings it to the front,
// so the load must name track 13 while the current index is 0.
TEST(ZoneCommand, PlayTracksWithShuffleStartsWithTheChosenTrack) {
    Zone zone = zone_of({}, std::nullopt, stopped);
    zone.shuffle = true;
    zone.autoplay = false;
    const Effects effects =
        zone.command(cmd::PlayTracks{.trackIds = {10, 11, 12, 13, 14}, .startIndex = 3});
    EXPECT_EQ(describe(effects), "Load(play 13 @0) QueueChanged Persist(queue) ZoneChanged");
    EXPECT_EQ(zone.current_index, 0u);
    EXPECT_EQ(zone.queue[0].track_id, 13);
    // The place in the list as it was sent, which is what turning shuffle off sorts by.
    EXPECT_EQ(zone.queue[0].original_position, 3);
    auto ids = track_ids(zone);
    // The order behind the first slot is left to the shuffle, so the ids are sorted before
    // comparing: none may be lost or doubled.
    std::ranges::sort(ids);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{10, 11, 12, 13, 14}));
}

// A round trip: the current slot goes from index 2 to 0 and back to 2, and the track stays the
// same. Nothing is loaded, so the playing track is not interrupted.
TEST(ZoneCommand, SetShuffleOffReturnsTheCurrentSlotToItsPlace) {
    Zone zone = zone_of({10, 11, 12, 13}, 2);
    zone.autoplay = false;
    EXPECT_EQ(describe(zone.command(cmd::SetShuffle{.shuffle = true})),
              "QueueChanged Persist(queue) ZoneChanged");
    EXPECT_EQ(zone.current_index, 0u);
    EXPECT_EQ(zone.queue[0].track_id, 12);
    zone.command(cmd::SetShuffle{.shuffle = false});
    EXPECT_EQ(track_ids(zone), (std::vector<std::int64_t>{10, 11, 12, 13}));
    EXPECT_EQ(zone.current_index, 2u);
    // The remembered places belong to one shuffle. They have to be gone afterwards, because a slot
    // carries one just while shuffle is on.
    for (const Slot& slot : zone.queue)
        EXPECT_FALSE(slot.original_position);
}

// Slots added while shuffled have no place in the old order, so they get the ones after it. Here
// the queue has three slots, numbered 0 to 2, and the new ones get 3 and 4.
TEST(ZoneCommand, AddToQueueWhileShuffledRemembersPlacesAfterEveryOtherSlot) {
    Zone zone = zone_of({10, 11, 12}, 0);
    zone.autoplay = false;
    zone.command(cmd::SetShuffle{.shuffle = true});
    zone.command(cmd::AddToQueue{.trackIds = {20, 21}, .mode = model::QueueMode::next});
    // The current slot is at 0, so adding with `next` puts the new tracks at 1 and 2 of the
    // shuffled order.
    EXPECT_EQ(zone.queue[1].track_id, 20);
    EXPECT_EQ(zone.queue[1].original_position, 3);
    EXPECT_EQ(zone.queue[2].original_position, 4);
    // Now the remembered places decide: tracks 20 and 21 were due next in the shuffled order but
    // end up last in the restored one.
    zone.command(cmd::SetShuffle{.shuffle = false});
    EXPECT_EQ(track_ids(zone), (std::vector<std::int64_t>{10, 11, 12, 20, 21}));
}

}  // namespace
}  // namespace quillet::zones
