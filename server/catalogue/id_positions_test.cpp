/*
 * Checks that ids are found at their positions by both lookup methods, and that grouping keeps the
 * rows' order within a position.
 */
#include "server/catalogue/id_positions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace quillet::catalogue {
namespace {

constexpr auto none = IdPositions::none;
constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();

// Dense ids are found through the table, spread ones by search: both give every position, and
// ids around and between them are not found.
TEST(IdPositions, FindsEveryIdDenseOrSpread) {
    // With three or four ids the table is used for ranges below about 4100, so the first two lists
    // take it and the other three are sorted.
    const std::vector<std::vector<std::int64_t>> lists = {
        {5, 3, 4, 9},                       // dense, unordered, with a gap
        {-2, 0, 7},                         // dense across zero
        {1, 1'000'000'000, 500},            // spread
        {lowest, highest, 0},               // the whole 64-bit range
        {highest - 1, highest, lowest + 1}  // wrapping offsets
    };
    for (const auto& ids : lists) {
        const IdPositions positions(ids);
        for (std::size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(positions.position(ids[i]), i) << ids[i];
        // For the first list, whose table covers 3 to 9, these probe different exits: 6 is a gap,
        // 2 wraps below the start and 10 lies just past the end.
        for (std::int64_t absent : {std::int64_t{6}, std::int64_t{2}, std::int64_t{10},
                                    std::int64_t{-3}, std::int64_t{501}, lowest + 2}) {
            if (std::ranges::find(ids, absent) == ids.end()) {
                EXPECT_EQ(positions.position(absent), none) << absent;
            }
        }
    }
    // Neither the table nor the sorted array is filled in these two cases, so the search runs over
    // nothing.
    EXPECT_EQ(IdPositions().position(0), none);
    EXPECT_EQ(IdPositions(std::vector<std::int64_t>{}).position(0), none);
}

TEST(IdPositions, GroupsValuesByPositionInTheOrderTheyCame) {
    struct Row {
        std::size_t at;
        std::int64_t value;
    };
    // The counts 2, 1, 3 and 0 give the starts 0, 2, 3, 6, 6. The row at `none` is left out, and
    // position 3 has no rows.
    const std::vector<Row> rows = {{2, 20}, {0, 1}, {2, 21}, {1, 10}, {none, 99}, {0, 2}, {2, 19}};
    const GroupedValues grouped = group_by_position(
        4, rows, [](const Row& r) { return r.at; }, [](const Row& r) { return r.value; });
    const auto values = [&](std::size_t i) {
        return std::vector<std::int64_t>(grouped.at(i).begin(), grouped.at(i).end());
    };
    EXPECT_EQ(values(0), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(values(1), (std::vector<std::int64_t>{10}));
    // 19 stays last although it is the smallest: values are placed in row order, not sorted.
    EXPECT_EQ(values(2), (std::vector<std::int64_t>{20, 21, 19}));
    EXPECT_TRUE(values(3).empty());
}

}  // namespace
}  // namespace quillet::catalogue
