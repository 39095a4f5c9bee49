/*
 * Checks a zone's starting values, how it is restored from stored ones, and the effects its
 * methods append. Effects are compared as text through describe, which fixes both their order and
 * their contents. Most tests start from zone_of, whose zone is online and playing unless told
 * otherwise, then change single fields directly to reach the case they need.
 */
#include "server/zones/zone.hpp"

#include <gtest/gtest.h>

#include "server/zones/zone_fixture.hpp"

namespace quillet::zones {
namespace {

using model::PlayState;
using model::RepeatMode;
using testing::describe;
using testing::zone_of;

TEST(Zone, NewZoneStartsStoppedOfflineWithAutoplayAndVersionOne) {
    const Zone zone = Zone::create("mac-1", "Desk", "mac-1");
    EXPECT_EQ(zone.id, "mac-1");
    EXPECT_EQ(zone.name, "Desk");
    EXPECT_EQ(zone.player_id, "mac-1");
    EXPECT_TRUE(zone.queue.empty());
    EXPECT_FALSE(zone.current_index);
    EXPECT_EQ(zone.state, PlayState::stopped);
    EXPECT_FALSE(zone.player_online);
    EXPECT_FALSE(zone.shuffle);
    EXPECT_EQ(zone.repeat, RepeatMode::off);
    EXPECT_TRUE(zone.autoplay);
    EXPECT_EQ(zone.queue_version, 1);
    EXPECT_FALSE(zone.volume);
    EXPECT_FALSE(zone.signal_path);
}

// The stored index is signed and may be out of range. With two slots, 0 and 1 are kept, while 2,
// negative values and both 64-bit extremes become no current slot, not a clamped one. A restored
// zone is stopped even though its position is kept.
TEST(Zone, RestoreKeepsOnlyACurrentIndexInsideTheQueue) {
    const std::vector<Slot> slots = {Slot{.track_id = 1}, Slot{.track_id = 2}};
    struct Case {
        std::optional<std::int64_t> stored;
        std::optional<std::size_t> restored;
    };
    for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{2, std::nullopt}, Case{99, std::nullopt},
                          Case{-1, std::nullopt}, Case{std::nullopt, std::nullopt},
                          Case{INT64_MIN, std::nullopt}, Case{INT64_MAX, std::nullopt}}) {
        const Zone zone =
            Zone::restore("z", "Z", "z", slots, c.stored, 4000, true, RepeatMode::one, 0.5);
        // The -999 only labels the case without a stored index in a failure message.
        EXPECT_EQ(zone.current_index, c.restored) << c.stored.value_or(-999);
        EXPECT_EQ(zone.position_ms, 4000);
        EXPECT_TRUE(zone.shuffle);
        EXPECT_EQ(zone.repeat, RepeatMode::one);
        EXPECT_EQ(zone.volume, 0.5);
        EXPECT_EQ(zone.state, PlayState::stopped);
        EXPECT_TRUE(zone.autoplay);
        EXPECT_EQ(zone.queue_version, 1);
    }
}

// Each call raises queue_version by one, here from 1 to 2. The cancel comes before the other
// effects and clears preloaded_index, so a later change does not cancel the same preload again.
TEST(Zone, QueueChangedCancelsOnlyAPendingPreload) {
    Zone zone = zone_of({1, 2}, 0);
    Effects out;
    zone.queue_changed(out);
    EXPECT_EQ(describe(out), "QueueChanged Persist(queue)");
    EXPECT_EQ(zone.queue_version, 2);

    zone.preloaded_index = 1;
    out.clear();
    zone.queue_changed(out);
    EXPECT_EQ(describe(out), "CancelPreload QueueChanged Persist(queue)");
    EXPECT_FALSE(zone.preloaded_index);
}

// The played time is taken from position_ms. The list is not cleared between the two calls, since
// the first must add nothing to it.
TEST(Zone, RecordCurrentNeedsAPositionAboveZero) {
    Zone zone = zone_of({7}, 0, PlayState::playing, 0);
    Effects out;
    zone.record_current(out);
    EXPECT_EQ(describe(out), "");
    zone.position_ms = 1;
    zone.record_current(out);
    EXPECT_EQ(describe(out), "RecordPlay(7 1ms)");
}

// With autoplay off the stop gives a lone Stop. The old position of 5000 must not come back: the
// next Play loads track 2 at 0, and its Persist leaves out the queue, which has not changed.
TEST(Zone, StopAtEndKeepsTheCurrentSlotSoPlayStartsItAgainFromZero) {
    Zone zone = zone_of({1, 2}, 1, PlayState::playing, 5000);
    zone.autoplay = false;
    Effects out;
    zone.stop_at_end(out);
    EXPECT_EQ(describe(out), "Stop");
    EXPECT_EQ(zone.current_index, 1u);
    EXPECT_EQ(describe(zone.command(model::zone_command::Play{})),
              "Load(play 2 @0) ZoneChanged Persist");
}

// In a queue of three, index 2 is the end: off gives nothing there, all wraps to 0, and one gives
// the current index again wherever it is.
TEST(Zone, FollowingSlotByRepeatMode) {
    struct Case {
        RepeatMode repeat;
        std::size_t current;
        std::optional<std::size_t> following;
    };
    for (const Case& c : {Case{RepeatMode::off, 0, 1}, Case{RepeatMode::off, 2, std::nullopt},
                          Case{RepeatMode::all, 2, 0}, Case{RepeatMode::all, 1, 2},
                          Case{RepeatMode::one, 2, 2}, Case{RepeatMode::one, 0, 0}}) {
        Zone zone = zone_of({1, 2, 3}, c.current);
        zone.repeat = c.repeat;
        EXPECT_EQ(zone.following(), c.following) << static_cast<int>(c.repeat) << " " << c.current;
    }
    // With no slots and no current index there is nothing to follow.
    Zone empty = zone_of({}, std::nullopt);
    EXPECT_FALSE(empty.following());
}

}  // namespace
}  // namespace quillet::zones
