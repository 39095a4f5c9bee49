/*
 * Checks shuffling and restoring through the queue's track ids, the recorded places and
 * current_index. The generator is seeded at random, so the tests assert only what holds for every
 * order, or use queues so small that one order is possible. The restore tests write the places by
 * hand to get a fixed result.
 */
#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "server/zones/zone.hpp"
#include "server/zones/zone_fixture.hpp"

namespace quillet::zones {
namespace {

using testing::track_ids;
using testing::zone_of;

TEST(Shuffle, SmallQueues) {
    Zone empty = zone_of({}, std::nullopt);
    empty.apply_shuffle(0);
    EXPECT_TRUE(empty.queue.empty());

    Zone one = zone_of({7}, 0);
    one.apply_shuffle(5);
    EXPECT_EQ(track_ids(one), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(one.queue[0].original_position, 0);

    // Keeping index 1 takes out track 8, leaves 7 alone with nothing to shuffle, and puts 8 in
    // front. The places still tell where each slot stood before: 1 for track 8 and 0 for track 7.
    Zone two = zone_of({7, 8}, 0);
    two.apply_shuffle(1);
    EXPECT_EQ(track_ids(two), (std::vector<std::int64_t>{8, 7}));
    EXPECT_EQ(two.queue[0].original_position, 1);
    EXPECT_EQ(two.queue[1].original_position, 0);
}

TEST(Shuffle, KeepPastTheEndKeepsTheLastSlotFirst) {
    Zone zone = zone_of({1, 2, 3, 4}, 0);
    zone.apply_shuffle(99);
    EXPECT_EQ(zone.queue[0].track_id, 4);
}

TEST(Shuffle, EveryOrderOfTheOthersOccurs) {
    std::map<std::vector<std::int64_t>, int> seen;
    for (int i = 0; i < 600; ++i) {
        Zone zone = zone_of({1, 2, 3, 4}, 0);
        zone.apply_shuffle(0);
        ASSERT_EQ(zone.queue[0].track_id, 1);
        seen[track_ids(zone)]++;
    }
    EXPECT_EQ(seen.size(), 6u);  // 3! orders of the three others, each about 100 times
    // The bound is loose on purpose: with a mean of 100 and a standard deviation of about 9, a
    // fair shuffle almost never falls to 40.
    for (const auto& [order, count] : seen)
        EXPECT_GT(count, 40);
}

// The second shuffle overwrites the places from the first, so restoring leads back to the order
// between the two, not to 1 2 3 4 5.
TEST(Shuffle, ShufflingTwiceRemembersTheSecondOrder) {
    Zone zone = zone_of({1, 2, 3, 4, 5}, 0);
    zone.apply_shuffle(0);
    const auto between = track_ids(zone);
    zone.apply_shuffle(2);
    zone.current_index.reset();
    zone.restore_order();
    EXPECT_EQ(track_ids(zone), between);
}

// Places 5 and 1 need not be adjacent or start at 0; only their order counts. Track 3 comes first,
// then 1, then the unplaced 2 and 4. Track 4 was current at index 3 and ends there again.
TEST(RestoreOrder, SlotsWithoutPlacesKeepTheirOrderAfterTheOthers) {
    Zone zone = zone_of({1, 2, 3, 4}, 3);
    zone.queue[0].original_position = 5;
    zone.queue[2].original_position = 1;
    zone.restore_order();
    EXPECT_EQ(track_ids(zone), (std::vector<std::int64_t>{3, 1, 2, 4}));
    EXPECT_EQ(zone.current_index, 3u);

    Zone unplaced = zone_of({4, 3, 2}, 1);
    unplaced.restore_order();
    EXPECT_EQ(track_ids(unplaced), (std::vector<std::int64_t>{4, 3, 2}));
    EXPECT_EQ(unplaced.current_index, 1u);
}

// The current slot has place 2 and so sorts to the end. A search by track id alone would stop at
// index 0.
TEST(RestoreOrder, TheCurrentSlotStaysCurrentAmongRepeatedTracks) {
    Zone zone = zone_of({5, 5, 5}, 0);
    zone.queue[0].original_position = 2;
    zone.queue[1].original_position = 0;
    zone.queue[2].original_position = 1;
    zone.restore_order();
    EXPECT_EQ(zone.current_index, 2u);
}

}  // namespace
}  // namespace quillet::zones
