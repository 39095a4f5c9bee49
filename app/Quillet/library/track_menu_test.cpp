/*
 * Checks the track menu, its playlist submenu and the removal of playlist rows against a stub HTTP
 * server and a fake app model that records the calls it gets. A test sets the server's replies,
 * builds a menu, triggers an entry, then waits for a counter or a request before it compares what
 * was sent. The playlists version shows that adding or creating has ended, and `changes` shows the
 * same for a removal. Request bodies are read by their order of arrival, so the order in which a
 * test starts its work matters.
 */
#include "app/Quillet/library/track_menu_model.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/Quillet/library/playlist_row_removal.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app {
namespace {

using kit::schemas::Track;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using Sent = ui::testing::SentRequests;

// The album stays unset unless given, which matters to the tests that name a new playlist after
// it.
Track track(std::int64_t id, bool available = true, std::optional<std::string> album = {}) {
    Track track;
    track.id = id;
    track.title = "Track " + std::to_string(id);
    track.artist = "Artist";
    track.album = std::move(album);
    track.available = available;
    return track;
}

std::vector<std::int64_t> ids(const std::vector<Track>& list) {
    std::vector<std::int64_t> result;
    for (const auto& item : list)
        result.push_back(item.id);
    return result;
}

// A playlist record holding tracks with these ids, in order.
QByteArray playlistDetail(std::int64_t id, const std::vector<std::int64_t>& trackIds) {
    kit::schemas::PlaylistDetail detail;
    detail.playlist.id = id;
    detail.playlist.name = "Mix";
    // These tracks take the defaults of track(): available and without an album.
    for (const auto trackId : trackIds)
        detail.tracks.push_back(track(trackId));
    return QByteArray::fromStdString(kit::encode_json(detail));
}

QByteArray playlists(const std::vector<std::pair<std::string, kit::schemas::PlaylistKind>>& list) {
    std::vector<kit::schemas::Playlist> records;
    std::int64_t id = 0;
    for (const auto& [name, kind] : list) {
        kit::schemas::Playlist playlist;
        // Ids count from 1 in the order given, so the second name in the list becomes playlist 2.
        playlist.id = ++id;
        playlist.name = name;
        playlist.kind = kind;
        records.push_back(playlist);
    }
    return QByteArray::fromStdString(kit::encode_json(records));
}

// One menu entry as shown: its kind, title and whether it can be chosen.
struct Entry {
    QString kind;
    QString title;
    bool enabled = false;
    // Compares kind, title and enabled together, which lets a whole menu be checked as one vector.
    friend bool operator==(const Entry&, const Entry&) = default;
    // GoogleTest finds this function through the argument's type and uses it to print entries when
    // a comparison fails.
    friend void PrintTo(const Entry& entry, std::ostream* out) {
        *out << entry.kind.toStdString() << " '" << entry.title.toStdString() << "' "
             << (entry.enabled ? "on" : "off");
    }
};

class TrackMenuTest : public ::testing::Test {
  protected:
    // Copies the rows top to bottom and leaves out the "action" role, so the action names are
    // checked through trigger instead.
    static std::vector<Entry> entries(const ui::RowListModel& model) {
        std::vector<Entry> result;
        for (int row = 0; row < model.count(); ++row) {
            result.push_back({model.value(row, "kind").toString(),
                              model.value(row, "title").toString(),
                              model.value(row, "enabled").toBool()});
        }
        return result;
    }
    Sent sent() const { return actions.link.sent(); }
    QByteArray body(std::size_t index) const { return stub().requests().at(index).body; }
    kit::testing::StubHttpServer& stub() const { return actions.link.stub; }

    std::unique_ptr<TrackMenuModel> menu(std::vector<Track> tracks,
                                         std::optional<std::int64_t> playlistId = {},
                                         std::vector<int> positions = {}) {
        // The callback captures the fixture, not the menu, so it still counts when a removal ends
        // after its menu is gone. Menus of one test share the counter: two finished removals bring
        // it to 2.
        return std::make_unique<TrackMenuModel>(actions, std::move(tracks), playlistId,
                                                std::move(positions), [this] { ++changes; });
    }
    // Waits until the stub has received `count` requests and the queue of removals is idle.
    bool settled(std::size_t count, const std::function<bool()>& done) {
        return waitUntil([&] { return stub().requests().size() >= count && done(); });
    }

    // Mutable because stub() is const yet returns a non-const reference into it, which the tests
    // use to set replies.
    mutable testing::FakeLibraryActions actions;
    // Number of times a menu's onChange callback has run in this test.
    int changes = 0;
};

// Matches what the menu builds for a separator: an empty title and not enabled, since it cannot be
// chosen.
const Entry separator{"separator", "", false};
const Entry addToPlaylist{"submenu", "Add to Playlist", true};

TEST_F(TrackMenuTest, OneUnavailableTrackCannotBePlayedButOffersEverythingElse) {
    // An unavailable track still counts as a single selection, so the favourite and undo entries
    // appear while the three playing entries are disabled.
    const auto single = menu({track(1, false)});
    EXPECT_EQ(entries(*single->entries()), (std::vector<Entry>{
                                               {"action", "Play", false},
                                               {"action", "Play Next", false},
                                               {"action", "Add to Queue", false},
                                               separator,
                                               addToPlaylist,
                                               {"action", "Add to Favorites", true},
                                               separator,
                                               {"action", "Edit Tags…", true},
                                               {"action", "Undo Last Tag Edit", true},
                                           }));
    // The names exist in the menu but their entries are disabled, so trigger returns before it
    // reaches the app model.
    single->trigger("play");
    single->trigger("addToQueue");
    EXPECT_TRUE(actions.plays.empty());
    EXPECT_TRUE(actions.enqueues.empty());

    Track favourite = track(2);
    favourite.favorite = true;
    const auto marked = menu({favourite});
    // Row 5 is the favourite entry: rows 0 to 2 play or queue, row 3 is a separator and row 4 the
    // submenu.
    EXPECT_EQ(entries(*marked->entries())[5], (Entry{"action", "Remove from Favorites", true}));
    marked->trigger("favorite");
    ASSERT_EQ(actions.favoriteToggles.size(), 1u);
    // The track is handed over as it was, still marked as a favourite; the menu does not flip the
    // mark itself.
    EXPECT_EQ(actions.favoriteToggles[0], favourite);
}

TEST_F(TrackMenuTest, SeveralTracksPlayAndQueueOnlyTheAvailableOnes) {
    // Playlist 7 with one position per track makes the removal entry appear. Track 2 is
    // unavailable, so the playing entries should pass on 1 and 3.
    const auto three = menu({track(1), track(2, false), track(3)}, 7, {0, 1, 2});
    EXPECT_EQ(entries(*three->entries()), (std::vector<Entry>{
                                              {"action", "Play", true},
                                              {"action", "Play Next", true},
                                              {"action", "Add to Queue", true},
                                              separator,
                                              addToPlaylist,
                                              {"action", "Remove from Playlist", true},
                                              separator,
                                              {"action", "Edit Tags…", true},
                                          }));
    three->trigger("play");
    three->trigger("playNext");
    three->trigger("addToQueue");
    three->trigger("favorite");  // not offered for several tracks
    three->trigger("undoTagEdit");
    ASSERT_EQ(actions.plays.size(), 1u);
    EXPECT_EQ(ids(actions.plays[0].tracks), (std::vector<std::int64_t>{1, 3}));
    // The start index counts within the tracks that were passed on, not within the selection.
    EXPECT_EQ(actions.plays[0].startAt, 0);
    ASSERT_EQ(actions.enqueues.size(), 2u);
    EXPECT_EQ(ids(actions.enqueues[0].tracks), (std::vector<std::int64_t>{1, 3}));
    // The calls are recorded in order: playNext came first and sets `next`, addToQueue came second
    // and does not.
    EXPECT_TRUE(actions.enqueues[0].next);
    EXPECT_FALSE(actions.enqueues[1].next);
    EXPECT_TRUE(actions.favoriteToggles.empty());
    // Playing and queueing went to the app model directly, so the stub server has seen no request
    // so far.
    EXPECT_TRUE(sent().empty());

    // The tag editor gets every track, each request with an id of its own.
    three->trigger("editTags");
    three->trigger("editTags");
    ASSERT_EQ(actions.tagTargets.size(), 2u);
    ASSERT_TRUE(actions.tagTargets[0]);
    EXPECT_EQ(ids(actions.tagTargets[0]->tracks), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_NE(actions.tagTargets[0]->id, actions.tagTargets[1]->id);
}

TEST_F(TrackMenuTest, NoTracksOfferOnlyPlaylistsAndMakeAnEmptyNewPlaylist) {
    // A playlist without positions offers no removal, and zero tracks are not a single track
    // either, so the favourite and undo entries are missing too.
    const auto none = menu({}, 7, {});
    EXPECT_EQ(entries(*none->entries()), (std::vector<Entry>{
                                             {"action", "Play", false},
                                             {"action", "Play Next", false},
                                             {"action", "Add to Queue", false},
                                             separator,
                                             addToPlaylist,
                                             separator,
                                             {"action", "Edit Tags…", false},
                                         }));
    // Edit Tags is shown but disabled and the removal is not shown at all; trigger refuses both in
    // the same way.
    none->trigger("editTags");
    none->trigger("removeFromPlaylist");
    EXPECT_TRUE(actions.tagTargets.empty());

    stub().on("POST", "/api/playlists", StubReply{500, R"({"error":"disk full"})"});
    none->addToPlaylist()->newPlaylist();
    // The counter rises after a failure too, so the playlist views show the server's state.
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 1; }));
    // The one request is the new playlist, which also shows that the refused removal sent nothing.
    EXPECT_EQ(sent(), (Sent{{"POST", "/api/playlists"}}));
    // With no tracks the ids are sent as an empty array rather than left out, and the name falls
    // back to the default.
    EXPECT_EQ(body(0), R"({"name":"New Playlist","trackIds":[]})");
}

TEST_F(TrackMenuTest, ANewPlaylistIsNamedAfterTheFirstTracksAlbum) {
    stub().on("POST", "/api/playlists", StubReply{200, playlistDetail(3, {5, 6})});
    // Starting at 4 shows that each creation adds one to the counter: two of them must bring it to
    // 6.
    actions.playlistsVersionValue = 4;
    // Tracks 5 and 6 have different albums and the first one's, "Blue", becomes the name. Track 6
    // is unavailable but is still part of the new playlist.
    menu({track(5, true, "Blue"), track(6, false, "Red")})->addToPlaylist()->newPlaylist();
    // The first track has no album. The name is then the default, not "Red" from the second track.
    menu({track(7), track(8, true, "Red")})->addToPlaylist()->newPlaylist();
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 6; }));
    EXPECT_EQ(body(0), R"({"name":"Blue","trackIds":[5,6]})");
    EXPECT_EQ(body(1), R"({"name":"New Playlist","trackIds":[7,8]})");
}

TEST_F(TrackMenuTest, TheSubmenuListsTheManualPlaylistsOnceLoaded) {
    using Kind = kit::schemas::PlaylistKind;
    const Entry newPlaylist{"newPlaylist", "New Playlist from Selection", false};
    // Reduces the submenu to kind and title, the two values the cases below compare.
    auto submenuEntries = [](AddToPlaylistModel& submenu) {
        std::vector<std::pair<QString, QString>> result;
        for (int row = 0; row < submenu.entries()->count(); ++row) {
            result.emplace_back(submenu.entries()->value(row, "kind").toString(),
                                submenu.entries()->value(row, "title").toString());
        }
        return result;
    };
    using Entries = std::vector<std::pair<QString, QString>>;
    // One server reply and the submenu rows expected after it; the name appears in the trace of a
    // failed check.
    struct Case {
        const char* name;
        StubReply reply;
        Entries expected;
    };
    // The favourites playlist is left out of the rows, yet an answer holding just that one still
    // brings the separator. An empty list and a failed request both leave the new-playlist entry
    // alone.
    const std::vector<Case> cases{
        {"manual and favourites",
         {200,
          playlists(
              {{"Road", Kind::manual}, {"Favorites", Kind::favorites}, {"Late", Kind::manual}})},
         {{"playlist", "Road"},
          {"playlist", "Late"},
          {"separator", ""},
          {"newPlaylist", "New Playlist from Selection"}}},
        {"favourites only",
         {200, playlists({{"Favorites", Kind::favorites}})},
         {{"separator", ""}, {"newPlaylist", "New Playlist from Selection"}}},
        {"none", {200, "[]"}, {{"newPlaylist", "New Playlist from Selection"}}},
        {"failure", {503, "{}"}, {{"newPlaylist", "New Playlist from Selection"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub().on("GET", "/api/playlists", c.reply);
        // Each case needs a menu of its own, because a submenu that has already loaded does not
        // ask the server again.
        const auto trackMenu = menu({track(1)});
        AddToPlaylistModel& submenu = *trackMenu->addToPlaylist();
        // Until the list arrives only the new-playlist entry is offered.
        EXPECT_EQ(submenuEntries(submenu),
                  (Entries{{"newPlaylist", "New Playlist from Selection"}}));
        // The stub keeps its requests from earlier cases, so the checks count from here rather
        // than from zero.
        const std::size_t before = stub().requests().size();
        submenu.load();
        ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == before + 1; }));
        ASSERT_TRUE(waitUntil([&] { return submenuEntries(submenu) == c.expected; }))
            << submenuEntries(submenu).size();
        // Shown again while open: no reload.
        submenu.load();
        // Only a playlist row carries an id. In the first case row 0 is "Road" and has one; in the
        // others it is a separator or the new-playlist entry and has none.
        EXPECT_EQ(submenu.entries()->value(0, "playlistId").isValid(),
                  c.expected.front().first == "playlist");
        EXPECT_EQ(stub().requests().size(), before + 1);
    }
}

TEST_F(TrackMenuTest, AddingSendsEveryTrackAndRaisesTheCounterWhateverTheOutcome) {
    // Track 4 is unavailable but must still be added, and ahead of track 2, as the selection has
    // it.
    const auto trackMenu = menu({track(4, false), track(2)});
    stub().on("POST", "/api/playlists/12/tracks", StubReply{200, playlistDetail(12, {4, 2})});
    stub().on("POST", "/api/playlists/13/tracks", StubReply{404, R"({"error":"no playlist"})"});
    trackMenu->addToPlaylist()->add(12);
    // Waiting for the first addition before starting the second fixes the order of the two
    // requests compared below.
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 1; }));
    trackMenu->addToPlaylist()->add(13);
    // Playlist 13 answers 404, and the counter still rises from 1 to 2.
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 2; }));
    EXPECT_EQ(sent(),
              (Sent{{"POST", "/api/playlists/12/tracks"}, {"POST", "/api/playlists/13/tracks"}}));
    EXPECT_EQ(body(0), R"({"trackIds":[4,2]})");
}

TEST_F(TrackMenuTest, TheRequestsOutliveTheMenu) {
    stub().on("POST", "/api/playlists/12/tracks", StubReply{200, playlistDetail(12, {4})});
    // The menu is a temporary and is destroyed at the end of this statement, before the wait
    // begins. The counter can then rise only if the request holds nothing that belonged to the
    // menu.
    menu({track(4)})->addToPlaylist()->add(12);
    ASSERT_TRUE(waitUntil([&] { return actions.playlistsVersionValue == 1; }));
}

TEST(PlaylistRowRemoval, KeepsTheTracksAtOtherPositionsOfTheListAsShown) {
    std::vector<Track> fetched{track(1), track(2), track(3), track(4)};
    using Ids = std::vector<std::int64_t>;
    // Positions count from zero: 0 and 2 hold tracks 1 and 3 as expected, so 2 and 4 remain.
    EXPECT_EQ(keptTrackIds(fetched, {0, 2}, {1, 3}), (Ids{2, 4}));
    // Removing nothing keeps the whole list, which differs from the empty optional returned for a
    // mismatch.
    EXPECT_EQ(keptTrackIds(fetched, {}, {}), (Ids{1, 2, 3, 4}));
    // The same track at positions 1 and 3: removing position 3 keeps position 1.
    fetched[3] = track(2);
    EXPECT_EQ(keptTrackIds(fetched, {3}, {2}), (Ids{1, 2, 3}));
    // The list changed since it was shown: nothing is kept, so nothing is sent.
    EXPECT_EQ(keptTrackIds(fetched, {2}, {4}), std::nullopt);
    // Four tracks end at position 3, so position 4 is past the end and counts as a changed list.
    EXPECT_EQ(keptTrackIds(fetched, {4}, {9}), std::nullopt);
    // Two positions with one id cannot be paired, so this is refused although position 0 does hold
    // track 1.
    EXPECT_EQ(keptTrackIds(fetched, {0, 1}, {1}), std::nullopt);
}

TEST_F(TrackMenuTest, RemovingRowsReplacesThePlaylistWithTheRestAndTellsThePage) {
    stub().on("GET", "/api/playlists/7", StubReply{200, playlistDetail(7, {1, 2, 3, 4})});
    stub().on("PUT", "/api/playlists/7", StubReply{200, playlistDetail(7, {2, 4})});
    // Rows 0 and 2 of 1, 2, 3, 4 hold the selected tracks 1 and 3, so the replacement must carry 2
    // and 4.
    menu({track(1), track(3)}, 7, {0, 2})->trigger("removeFromPlaylist");
    // The page is told once for the whole removal, not once per row.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"}, {"PUT", "/api/playlists/7"}}));
    EXPECT_EQ(body(1), R"({"trackIds":[2,4]})");
}

TEST_F(TrackMenuTest, AFailedFetchStopsTheRemovalAndAFailedReplaceStillTellsThePage) {
    // With the fetch failing, the tracks to keep are unknown, so no replacement for playlist 7 may
    // follow.
    stub().on("GET", "/api/playlists/7", StubReply{500, R"({"error":"busy"})"});
    menu({track(1)}, 7, {0})->trigger("removeFromPlaylist");
    ASSERT_TRUE(waitUntil([&] { return stub().requests().size() == 1; }));
    // A second removal only starts once the first one ended: its fetch shows the first is over.
    stub().on("GET", "/api/playlists/8", StubReply{200, playlistDetail(8, {1, 2})});
    stub().on("PUT", "/api/playlists/8", StubReply{500, R"({"error":"disk full"})"});
    menu({track(2)}, 8, {1})->trigger("removeFromPlaylist");
    // The count of one belongs to the second removal: its replacement failed but the page is still
    // told, while the failed fetch of the first made no call.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"},
                            {"GET", "/api/playlists/8"},
                            {"PUT", "/api/playlists/8"}}));
    // Body 2 is the replacement for playlist 8: position 1 of 1, 2 is removed and 1 remains.
    EXPECT_EQ(body(2), R"({"trackIds":[1]})");
}

TEST_F(TrackMenuTest, RemovalsRunOneAtATime) {
    // Two removals clicked one after the other: the second fetches only after the first replaced
    // the items (both fetches first would let the second write over the first).
    stub().on("GET", "/api/playlists/7", StubReply{200, playlistDetail(7, {1, 2, 3, 4})});
    stub().on("PUT", "/api/playlists/7", StubReply{200, playlistDetail(7, {2, 3, 4})});
    menu({track(1)}, 7, {0})->trigger("removeFromPlaylist");
    menu({track(3)}, 7, {2})->trigger("removeFromPlaylist");
    ASSERT_TRUE(waitUntil([&] { return changes == 2; }));
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"},
                            {"PUT", "/api/playlists/7"},
                            {"GET", "/api/playlists/7"},
                            {"PUT", "/api/playlists/7"}}));
    EXPECT_EQ(body(1), R"({"trackIds":[2,3,4]})");
    EXPECT_EQ(body(3), R"({"trackIds":[1,2,4]})");
}

TEST_F(TrackMenuTest, ARemovalSendsNothingWhenTheRowsNoLongerHoldTheTracksShown) {
    // The user saw track 9 at position 2; the playlist now holds track 3 there.
    stub().on("GET", "/api/playlists/7", StubReply{200, playlistDetail(7, {1, 2, 3, 4})});
    menu({track(9)}, 7, {2})->trigger("removeFromPlaylist");
    // The page still reloads, to show the playlist as it is now.
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    // The fetch is the only request: with track 3 where 9 was expected, no replacement is sent.
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/playlists/7"}}));
}

TEST_F(TrackMenuTest, UndoingATagEditRefreshesTheLibraryOrTellsTheUser) {
    stub().on("POST", "/api/tracks/5/tags/undo",
              StubReply{200, QByteArray::fromStdString(kit::encode_json(track(5)))});
    // A successful undo changes the library, so it is refreshed and no alert is shown.
    menu({track(5)})->trigger("undoTagEdit");
    ASSERT_TRUE(waitUntil([&] { return actions.refreshes == 1; }));
    EXPECT_TRUE(actions.alerts.empty());

    stub().on("POST", "/api/tracks/6/tags/undo",
              StubReply{409, R"({"error":"no tag edit to undo"})"});
    menu({track(6)})->trigger("undoTagEdit");
    ASSERT_TRUE(waitUntil([&] { return !actions.alerts.empty(); }));
    EXPECT_EQ(actions.alerts[0].first, "Cannot undo");
    // The message joins the HTTP status with the "error" text from the reply's JSON.
    EXPECT_EQ(actions.alerts[0].second, "Server error 409: no tag edit to undo");
    // Still 1 from the first undo: the refused one must not refresh the library.
    EXPECT_EQ(actions.refreshes, 1);
    EXPECT_EQ(sent(),
              (Sent{{"POST", "/api/tracks/5/tags/undo"}, {"POST", "/api/tracks/6/tags/undo"}}));
}

}  // namespace
}  // namespace quillet::app
