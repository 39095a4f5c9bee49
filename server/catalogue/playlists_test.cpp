/*
 * Runs the playlist, favourites and smart list calls of the library against a real catalogue and
 * compares titles, stored positions and update times. Each test builds its own Catalogue, so ids
 * and rows do not carry over from one test to another. Changes go through the library, while the
 * setup that it offers no call for, such as old timestamps or plays, is written directly. Track D,
 * whose file is gone, shows where unavailable tracks are kept and where they are left out.
 */
#include "server/catalogue/playlists.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

using testing::names_of;
using testing::OpenCatalogue;
using Names = std::vector<std::string>;
using Ids = std::vector<std::int64_t>;

// A catalogue with the tracks A (1 s), B (2 s), C (3 s) and D (4 s, its file gone).
struct Catalogue : OpenCatalogue {
    // Members are initialised in the order they are declared, so source must stay above the
    // tracks, whose initialisers use it.
    std::int64_t source = write.source("/music");
    std::int64_t a = track("A", 1000);
    std::int64_t b = track("B", 2000);
    std::int64_t c = track("C", 3000);
    std::int64_t d = track("D", 4000, false);

    std::int64_t track(const std::string& title, std::int64_t duration, bool available = true) {
        return write.track({.source = source,
                            .file_name = title + ".flac",
                            .title = title,
                            .duration_ms = duration,
                            .available = available});
    }

    // The stored (position, track id) rows of a playlist.
    std::vector<std::pair<std::int64_t, std::int64_t>> items(std::int64_t playlist) {
        auto db = library->pool().read();
        auto statement = db->prepare(
            "SELECT position, track_id FROM playlist_items WHERE playlist_id = ? ORDER BY "
            "position");
        // A helper that returns a value cannot use the ASSERT macros, so failures are recorded
        // with EXPECT and the helper carries on.
        EXPECT_TRUE(statement && statement->bind_all(playlist));
        auto rows = sqlite::collect(
            *statement, [](sqlite::Row& row) { return std::pair(row.integer(0), row.integer(1)); });
        EXPECT_TRUE(rows);
        return rows.value_or(std::vector<std::pair<std::int64_t, std::int64_t>>{});
    }

    // A failed or empty lookup is recorded as a test failure and yields an empty detail, so the
    // caller's comparisons can still run.
    model::PlaylistDetail detail(std::int64_t playlist) {
        auto found = library->playlist(playlist);
        EXPECT_TRUE(found && *found);
        return found && *found ? **found : model::PlaylistDetail{};
    }

    Names titles(std::int64_t playlist) { return names_of(detail(playlist).tracks); }

    // value() throws when there is no favourites playlist, which ends the test.
    std::int64_t favorites() { return library->favorites_id().value(); }

    // Sets every playlist's update time far into the past, so a stamp is seen.
    void age_playlists() { write.exec("UPDATE playlists SET updated_at = 5"); }
};

TEST(Playlists, CreateKeepsOrderAndRepeatsDropsUnknownIdsAndNumbersDensely) {
    Catalogue c;
    // 999 and -1 have no track row and vanish without leaving a gap, while the repeated B stays:
    // six ids give four items at positions 0 to 3.
    const auto id = c.library->create_playlist("Mix", Ids{c.b, 999, c.a, c.b, -1, c.d});
    ASSERT_TRUE(id);
    using Items = std::vector<std::pair<std::int64_t, std::int64_t>>;
    EXPECT_EQ(c.items(*id), (Items{{0, c.b}, {1, c.a}, {2, c.b}, {3, c.d}}));

    const auto detail = c.detail(*id);
    EXPECT_EQ(detail.playlist.id, *id);
    EXPECT_EQ(detail.playlist.name, "Mix");
    EXPECT_EQ(detail.playlist.kind, model::PlaylistKind::manual);
    EXPECT_EQ(detail.playlist.trackCount, 4);
    // B is in the list twice and its 2000 ms count twice, for 9000 in all.
    EXPECT_EQ(detail.playlist.durationMs, 2000 + 1000 + 2000 + 4000);
    EXPECT_GT(detail.playlist.updatedAt, 5);
    // A track whose file is gone stays in the playlist, marked unavailable.
    EXPECT_EQ(names_of(detail.tracks), (Names{"B", "A", "B", "D"}));
    EXPECT_FALSE(detail.tracks[3].available);
}

// Two kinds of nothing are kept apart here: an existing playlist without items has a detail with
// zero totals, while an unknown id has no detail at all.
TEST(Playlists, EmptyPlaylistAndUnknownIds) {
    Catalogue c;
    const auto id = c.library->create_playlist("", Ids{});
    ASSERT_TRUE(id);
    const auto detail = c.detail(*id);
    EXPECT_EQ(detail.playlist.name, "");
    EXPECT_EQ(detail.playlist.trackCount, 0);
    EXPECT_EQ(detail.playlist.durationMs, 0);
    EXPECT_TRUE(detail.tracks.empty());

    auto missing = c.library->playlist(*id + 100);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    // Comparing the result with false also requires that the call succeeded; an error would not be
    // equal to it.
    EXPECT_EQ(c.library->update_playlist(*id + 100, "X", Ids{c.a}), false);
    EXPECT_EQ(c.library->add_to_playlist(*id + 100, Ids{c.a}, std::nullopt), false);
    EXPECT_EQ(c.library->delete_playlist(*id + 100), false);
    EXPECT_TRUE(c.items(*id + 100).empty());
}

// Plain byte order would put Gamma before beta, since capitals sort before small letters; the
// expected order shows that case is ignored.
TEST(Playlists, ListShowsFavouritesFirstThenNamesWithoutAsciiCase) {
    Catalogue c;
    ASSERT_TRUE(c.library->create_playlist("beta", Ids{c.a, c.a}));
    ASSERT_TRUE(c.library->create_playlist("Gamma", Ids{}));
    ASSERT_TRUE(c.library->create_playlist("Alpha", Ids{c.c}));
    auto list = c.library->playlists();
    ASSERT_TRUE(list);
    ASSERT_EQ(names_of(*list), (Names{"Favorites", "Alpha", "beta", "Gamma"}));
    EXPECT_EQ((*list)[0].kind, model::PlaylistKind::favorites);
    EXPECT_EQ((*list)[0].trackCount, 0);
    EXPECT_EQ((*list)[2].kind, model::PlaylistKind::manual);
    EXPECT_EQ((*list)[2].trackCount, 2);
    // Track A twice at 1000 ms each.
    EXPECT_EQ((*list)[2].durationMs, 2000);
    EXPECT_EQ((*list)[1].durationMs, 3000);
}

TEST(Playlists, UpdateRenamesRefillsAndStamps) {
    Catalogue c;
    const auto id = c.library->create_playlist("Old", Ids{c.a, c.b}).value();
    // Ageing the row makes the stamp visible even when creation and update fall within the same
    // clock tick.
    c.age_playlists();

    // Neither part given: only the time changes.
    EXPECT_EQ(c.library->update_playlist(id, std::nullopt, std::nullopt), true);
    EXPECT_EQ(c.detail(id).playlist.name, "Old");
    EXPECT_EQ(c.titles(id), (Names{"A", "B"}));
    EXPECT_GT(c.detail(id).playlist.updatedAt, 5);

    EXPECT_EQ(c.library->update_playlist(id, "New", Ids{c.c, 404, c.a}), true);
    EXPECT_EQ(c.detail(id).playlist.name, "New");
    EXPECT_EQ(c.titles(id), (Names{"C", "A"}));
    // 404 is dropped, so C and A hold positions 0 and 1.
    EXPECT_EQ(c.items(id).back().first, 1);

    // An empty list clears the items, unlike nullopt above, which kept them. The name is not given
    // and stays \"New\".
    EXPECT_EQ(c.library->update_playlist(id, std::nullopt, Ids{}), true);
    EXPECT_TRUE(c.titles(id).empty());
    EXPECT_EQ(c.detail(id).playlist.name, "New");
}

// One call carries both a name and items: the name is ignored without an error, the items are
// replaced and the time is stamped.
TEST(Playlists, FavouritesKeepTheirNameButTakeNewItems) {
    Catalogue c;
    const auto favorites = c.favorites();
    c.age_playlists();
    EXPECT_EQ(c.library->update_playlist(favorites, "Mine", Ids{c.b, c.a}), true);
    const auto detail = c.detail(favorites);
    EXPECT_EQ(detail.playlist.name, "Favorites");
    EXPECT_EQ(detail.playlist.kind, model::PlaylistKind::favorites);
    EXPECT_GT(detail.playlist.updatedAt, 5);
    EXPECT_EQ(names_of(detail.tracks), (Names{"B", "A"}));
    // The track's flag follows from its place in the favourites playlist; no call here marked the
    // track itself.
    EXPECT_TRUE(detail.tracks[0].favorite);

    // Refusing to delete the favourites is reported as false, just like an unknown id, and leaves
    // the items in place.
    EXPECT_EQ(c.library->delete_playlist(favorites), false);
    EXPECT_TRUE(c.library->playlist(favorites).value());
    EXPECT_EQ(c.titles(favorites), (Names{"B", "A"}));
}

// The item rows are read straight from the table, since the library no longer finds the playlist.
// Deleting a second time returns false.
TEST(Playlists, DeleteTakesTheItemsAlong) {
    Catalogue c;
    const auto id = c.library->create_playlist("Gone", Ids{c.a, c.b}).value();
    EXPECT_EQ(c.library->delete_playlist(id), true);
    EXPECT_FALSE(c.library->playlist(id).value());
    EXPECT_TRUE(c.items(id).empty());
    EXPECT_EQ(c.library->delete_playlist(id), false);
}

// Starts from A, B each time and inserts C, D. Positions below 0 act as 0, those past the end act
// as the end, and an absent position appends.
TEST(Playlists, InsertionPositionIsHeldToTheItemList) {
    struct Case {
        std::optional<std::int64_t> position;
        Names titles;
    };
    const std::vector<Case> cases = {
        {-3, {"C", "D", "A", "B"}}, {0, {"C", "D", "A", "B"}},
        {1, {"A", "C", "D", "B"}},  {2, {"A", "B", "C", "D"}},
        {99, {"A", "B", "C", "D"}}, {std::nullopt, {"A", "B", "C", "D"}},
    };
    for (const auto& test : cases) {
        // Labels a failing case with its position; -999 stands for the absent one, as no case uses
        // that number.
        SCOPED_TRACE(test.position.value_or(-999));
        Catalogue c;
        const auto id = c.library->create_playlist("P", Ids{c.a, c.b}).value();
        c.age_playlists();
        // The unknown id sits between the two real ones to show that dropping it neither separates
        // C and D nor leaves a gap.
        EXPECT_EQ(c.library->add_to_playlist(id, Ids{c.c, 12345, c.d}, test.position), true);
        EXPECT_EQ(c.titles(id), test.titles);
        // Four items remain, so the last position is 3.
        EXPECT_EQ(c.items(id).back().first, 3);
        EXPECT_GT(c.detail(id).playlist.updatedAt, 5);
    }
}

TEST(Playlists, InsertingKeepsRepeatsAndWorksOnTheFavourites) {
    Catalogue c;
    const auto id = c.library->create_playlist("P", Ids{c.a}).value();
    EXPECT_EQ(c.library->add_to_playlist(id, Ids{c.a}, std::nullopt), true);
    EXPECT_EQ(c.titles(id), (Names{"A", "A"}));
    EXPECT_EQ(c.detail(id).playlist.trackCount, 2);

    const auto favorites = c.favorites();
    EXPECT_EQ(c.library->add_to_playlist(favorites, Ids{c.b, c.c}, std::nullopt), true);
    // Position 1 lies between B and C, which gives B, A, C.
    EXPECT_EQ(c.library->add_to_playlist(favorites, Ids{c.a}, 1), true);
    EXPECT_EQ(c.titles(favorites), (Names{"B", "A", "C"}));
}

// Marking A a second time moves it from the front to the end instead of adding a repeat, so A, B,
// C, A ends as B, C, A.
TEST(Favourites, MarkingMovesToTheEndAndUnmarkingRemovesEveryOccurrence) {
    Catalogue c;
    const auto favorites = c.favorites();
    for (auto track : {c.a, c.b, c.c, c.a})
        ASSERT_TRUE(c.library->set_favorite(track, true));
    EXPECT_EQ(c.titles(favorites), (Names{"B", "C", "A"}));
    EXPECT_TRUE(c.library->track(c.a).value()->favorite);

    // Plain insertion does allow a repeat among the favourites, which gives the unmarking below
    // two rows of C to remove.
    ASSERT_TRUE(c.library->add_to_playlist(favorites, Ids{c.c}, 0));
    EXPECT_EQ(c.titles(favorites), (Names{"C", "B", "C", "A"}));
    ASSERT_TRUE(c.library->set_favorite(c.c, false));
    EXPECT_EQ(c.titles(favorites), (Names{"B", "A"}));
    EXPECT_FALSE(c.library->track(c.c).value()->favorite);
    using Items = std::vector<std::pair<std::int64_t, std::int64_t>>;
    // The positions are dense again after both rows of C, at 0 and 2, have gone.
    EXPECT_EQ(c.items(favorites), (Items{{0, c.b}, {1, c.a}}));

    // Unmarking a track that is not a favourite, or marking an unknown one, still stamps.
    c.age_playlists();
    ASSERT_TRUE(c.library->set_favorite(c.d, false));
    EXPECT_GT(c.detail(favorites).playlist.updatedAt, 5);
    c.age_playlists();
    ASSERT_TRUE(c.library->set_favorite(777, true));
    EXPECT_EQ(c.titles(favorites), (Names{"B", "A"}));
    EXPECT_GT(c.detail(favorites).playlist.updatedAt, 5);
}

// Here a missing playlist is an error and not a false value: the results themselves hold no value.
TEST(Favourites, WithoutTheFavouritesPlaylistBothCallsFail) {
    Catalogue c;
    c.write.exec("DELETE FROM playlists WHERE kind = 'favorites'");
    EXPECT_FALSE(c.library->favorites_id());
    EXPECT_FALSE(c.library->set_favorite(c.a, true));
}

// The database accepts a second playlist of this kind, so the choice between them has to be fixed;
// the later row must not take over.
TEST(Favourites, TheLowestFavouritesIdIsTheFavourites) {
    Catalogue c;
    const auto first = c.favorites();
    c.write.exec(
        "INSERT INTO playlists (name, kind, created_at, updated_at) "
        "VALUES ('Second', 'favorites', 1, 1)");
    EXPECT_EQ(c.favorites(), first);
}

// A play counts from a completion of 0.5 upwards, so 0.5 is in and 0.49 is out. That gives A and
// Zed two plays each and B and Away one each, while C has none and is absent. Equal counts are
// ordered by title.
TEST(SmartLists, MostPlayedCountsPlaysHeardAtLeastHalfway) {
    Catalogue c;
    // Marks the source itself as offline, while the track added to it keeps its own available
    // flag; D is the opposite case.
    const auto offline = c.write.source("/away", false);
    const auto zed = c.track("Zed", 1);
    const auto away = c.write.track({.source = offline, .title = "Away"});
    // A: 2 real plays; B: 1 real play and a skip; C: only skips; Zed: 2 real plays (ties with A,
    // capital letters sort first); D: many plays, but its file is gone.
    for (auto [track, completion] : std::vector<std::pair<std::int64_t, double>>{{c.a, 0.5},
                                                                                 {c.a, 1.0},
                                                                                 {c.b, 0.9},
                                                                                 {c.b, 0.49},
                                                                                 {c.c, 0.49},
                                                                                 {c.c, 0.1},
                                                                                 {zed, 0.75},
                                                                                 {zed, 0.5},
                                                                                 {c.d, 1.0},
                                                                                 {c.d, 1.0},
                                                                                 {c.d, 1.0},
                                                                                 {away, 1.0}}) {
        c.write.play(track, 100, completion);
    }
    // In lower case, A's title shows that ties are sorted by bytes: 'Z' comes before 'a', so Zed
    // leads apple. Under the old title A would have come first.
    c.write.exec("UPDATE tracks SET title = 'apple' WHERE title = 'A'");
    auto list = c.library->smart_playlist(model::SmartPlaylist::mostPlayed);
    ASSERT_TRUE(list);
    EXPECT_EQ(names_of(*list), (Names{"Zed", "apple", "Away", "B"}));
    // A track of an offline source whose row is still available is listed, as not playable.
    EXPECT_FALSE((*list)[2].available);
}

// Completion does not matter here, as even A's play at 0.0 counts. B is listed once, by its play
// at 400 and not the one at 100, ahead of A at 300 and C at 200. D has the newest play, at 900,
// but its file is gone.
TEST(SmartLists, RecentlyPlayedCountsEveryPlayByItsNewest) {
    Catalogue c;
    c.write.play(c.a, 300, 0.0);
    c.write.play(c.b, 100, 1.0);
    c.write.play(c.b, 400, 0.2);
    c.write.play(c.c, 200, 1.0);
    c.write.play(c.d, 900, 1.0);
    auto list = c.library->smart_playlist(model::SmartPlaylist::recentlyPlayed);
    ASSERT_TRUE(list);
    EXPECT_EQ(names_of(*list), (Names{"B", "A", "C"}));
}

// C and D share the later time, and only C is listed because D is unavailable. A and B tie at 50,
// where the higher id wins, so B comes before A.
TEST(SmartLists, RecentlyAddedByTimeThenNewestId) {
    Catalogue c;
    c.write.exec("UPDATE tracks SET added_at = 50 WHERE title IN ('A', 'B')");
    c.write.exec("UPDATE tracks SET added_at = 70 WHERE title IN ('C', 'D')");
    auto list = c.library->smart_playlist(model::SmartPlaylist::recentlyAdded);
    ASSERT_TRUE(list);
    EXPECT_EQ(names_of(*list), (Names{"C", "B", "A"}));

    // Without any play history the other two lists are empty.
    EXPECT_TRUE(c.library->smart_playlist(model::SmartPlaylist::mostPlayed).value().empty());
    EXPECT_TRUE(c.library->smart_playlist(model::SmartPlaylist::recentlyPlayed).value().empty());
}

// 210 tracks with one full play each exceed both limits, which are 100 for the two lists built
// from plays and 200 for the recently added.
TEST(SmartLists, ListsAreCapped) {
    Catalogue c;
    for (int i = 0; i < 210; ++i) {
        const auto track = c.track("T" + std::to_string(i), 1);
        c.write.play(track, i, 1.0);
    }
    EXPECT_EQ(c.library->smart_playlist(model::SmartPlaylist::mostPlayed).value().size(), 100u);
    EXPECT_EQ(c.library->smart_playlist(model::SmartPlaylist::recentlyPlayed).value().size(), 100u);
    EXPECT_EQ(c.library->smart_playlist(model::SmartPlaylist::recentlyAdded).value().size(), 200u);
}

}  // namespace
}  // namespace quillet::catalogue
