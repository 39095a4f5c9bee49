/*
 * Tests equality and hashing of the navigation values in two ways: by comparing every pair in a
 * list of distinct values, and by putting the list into an unordered_set, which uses both
 * operations together.
 */
#include "app/Quillet/shell/navigation.hpp"

#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::app {
namespace {

using kit::SmartList;

// Every pair of distinct values below must differ; each equals a fresh copy of itself and hashes
// like it.
TEST(Navigation, SidebarItemsAreEqualOnlyWithTheSameCaseAndPayload) {
    // Entries must stay distinct, because the loops expect equality exactly where the indices
    // match.
    const std::vector<SidebarItem> items{
        SidebarItem::forYou(),
        SidebarItem::albums(),
        SidebarItem::artists(),
        SidebarItem::tracks(),
        SidebarItem::genres(),
        SidebarItem::smart(SmartList::mostPlayed),
        SidebarItem::smart(SmartList::recentlyPlayed),
        SidebarItem::smart(SmartList::recentlyAdded),
        SidebarItem::playlist(7),
        SidebarItem::playlist(8),
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Both orders of each pair are compared, so a one-sided equality would fail too.
        for (std::size_t j = 0; j < items.size(); ++j)
            EXPECT_EQ(items[i] == items[j], i == j) << i << " " << j;
    }
    EXPECT_EQ(SidebarItem::playlist(7), SidebarItem::playlist(7));
    EXPECT_EQ(std::hash<SidebarItem>{}(SidebarItem::playlist(7)),
              std::hash<SidebarItem>{}(SidebarItem::playlist(7)));
    const std::unordered_set<SidebarItem> set(items.begin(), items.end());
    // The set would be smaller than the list if two entries compared equal and hashed alike.
    EXPECT_EQ(set.size(), items.size());
    EXPECT_TRUE(set.contains(SidebarItem::smart(SmartList::recentlyPlayed)));
}

TEST(Navigation, RoutesAreEqualOnlyWithTheSameCaseAndPayload) {
    // Near misses on purpose: the same id as album and artist, names that differ in case or a
    // trailing space, an empty name and a negative id.
    const std::vector<Route> routes{
        Route::album(1),      Route::album(2),       Route::artist(1), Route::genre("Jazz"),
        Route::genre("jazz"), Route::genre("Jazz "), Route::genre(""), Route::artist(-4),
    };
    for (std::size_t i = 0; i < routes.size(); ++i) {
        for (std::size_t j = 0; j < routes.size(); ++j)
            EXPECT_EQ(routes[i] == routes[j], i == j) << i << " " << j;
    }
    EXPECT_EQ(Route::genre("Jazz"), Route::genre("Jazz"));
    const std::unordered_set<Route> set(routes.begin(), routes.end());
    EXPECT_EQ(set.size(), routes.size());
    EXPECT_TRUE(set.contains(Route::genre("jazz")));
}

}  // namespace
}  // namespace quillet::app
