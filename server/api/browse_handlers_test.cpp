/*
 * Drives the browse, search and smart list routes through a running server and compares the JSON
 * or the raw body. The expected values rest on the fixture's sample folder: four tracks on two
 * albums, "First Light" in folder A and "Second Dawn" in folder B. Each test starts its own
 * LibraryServer, so a favourite set or a folder removed in one doesn't show in another. Tests that
 * start a rescan must wait for its report before they check the final state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "server/api/library_server_fixture.hpp"

namespace quillet::api::testing {
namespace {

using nlohmann::json;

// Keeps the order of the items, so a comparison with Texts checks sorting as well as content.
// `get` throws if the value is not a string.
std::vector<std::string> texts(const json& items, const char* key = "title") {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item[key].get<std::string>());
    return out;
}

using Texts = std::vector<std::string>;

TEST(BrowseRoutes, ListsAndDetailsOfAScannedFolder) {
    LibraryServer server;

    const json albums = server.json("/api/albums");
    EXPECT_EQ(albums["total"], 2);
    EXPECT_EQ(texts(albums["items"]), (Texts{"First Light", "Second Dawn"}));
    // The query reaches the catalogue whole: sorting, order, paging and filters.
    EXPECT_EQ(texts(server.json("/api/albums?sort=year")["items"]),
              (Texts{"Second Dawn", "First Light"}));
    // Reversed, the albums are Second Dawn, First Light. Offset 1 skips the first of them and
    // limit 1 takes the other, while `total` still counts both albums rather than the page.
    const json second = server.json("/api/albums?limit=1&offset=1&order=desc");
    EXPECT_EQ(second["total"], 2);
    EXPECT_EQ(texts(second["items"]), (Texts{"First Light"}));
    // An oversized limit is no error: the request is answered with the two albums there are.
    EXPECT_EQ(server.json("/api/albums?limit=5000")["items"].size(), 2u);
    EXPECT_EQ(texts(server.json("/api/tracks?genre=Jazz&sort=title")["items"]),
              (Texts{"Blue Moon", "Lovely Day"}));
    EXPECT_EQ(server.json("/api/tracks")["total"], 4);
    EXPECT_EQ(texts(server.json("/api/artists")["items"], "name"),
              (Texts{"Alpha", "Beta", "Gamma"}));

    // Looked up by title, so the test doesn't depend on the numbers the scan gave out.
    const auto first_light = server.album_id("First Light");
    const json detail = server.json("/api/albums/" + std::to_string(first_light));
    EXPECT_EQ(detail["album"]["title"], "First Light");
    EXPECT_EQ(detail["album"]["artist"]["name"], "Alpha");
    EXPECT_EQ(texts(detail["tracks"]), (Texts{"Love Song", "Night River"}));

    const auto night = server.track_id("Night River");
    const json track = server.json("/api/tracks/" + std::to_string(night));
    EXPECT_EQ(track["title"], "Night River");
    // The track names its own artist, Beta, although its album belongs to Alpha. The artist check
    // below needs this difference.
    EXPECT_EQ(track["artist"], "Beta");
    EXPECT_EQ(track["album"], "First Light");

    // Beta is no album artist: the detail lists the track it appears on.
    const auto beta = track["artists"][0]["id"].get<std::int64_t>();
    const json artist = server.json("/api/artists/" + std::to_string(beta));
    EXPECT_EQ(artist["artist"]["name"], "Beta");
    EXPECT_TRUE(artist["albums"].empty());
    EXPECT_EQ(texts(artist["appearsOn"]), (Texts{"Night River"}));

    const json genres = server.json("/api/genres");
    // The ids are copied from the reply, so they are the one part not checked here. Comparing the
    // whole array also catches a missing or extra field and a changed order.
    EXPECT_EQ(genres, json::parse(R"([{"id":)" + genres[0]["id"].dump() +
                                  R"(,"name":"Jazz","trackCount":2,"albumCount":1},{"id":)" +
                                  genres[1]["id"].dump() +
                                  R"(,"name":"Rock","trackCount":2,"albumCount":1}])"));

    const json facets = server.json("/api/focus/facets");
    // Years are given as text, and the counts are of tracks, not albums: each year has one album
    // with two tracks, hence 2.
    EXPECT_EQ(facets["years"], json::parse(R"([{"value":"1999","count":2},
                                               {"value":"2001","count":2}])"));
    EXPECT_EQ(facets["folders"], json::parse(R"([{"value":"A","count":2},
                                                 {"value":"B","count":2}])"));
}

// The catalogue reads are answered from kept replies while the catalogue is unchanged. After each
// kind of change (a favourite, a scan that loses a folder) every route answers what a request it
// has never seen answers, byte for byte.
TEST(BrowseRoutes, KeptRepliesFollowEveryChange) {
    LibraryServer server;
    const std::vector<std::string> targets = {
        "/api/info",          "/api/albums", "/api/tracks?sort=title", "/api/artists",
        "/api/search?q=love", "/api/genres", "/api/focus/facets",      "/api/search?q=bl",
    };
    int fresh = 0;
    // The same target with a query part it has never had: computed anew, not kept.
    const auto anew = [&](const std::string& target) {
        // A target that already has a query is extended with `&`. In the first round this gives
        // `/api/info?unseen1` and `/api/search?q=love&unseen5`; the number keeps growing over all
        // rounds, so no target comes twice.
        const char joint = target.find('?') == std::string::npos ? '?' : '&';
        return server.get(target + joint + "unseen" + std::to_string(++fresh)).body;
    };
    // The first request after a change would show an outdated kept reply, the second checks that a
    // repeat gives the same bytes, and the unseen target supplies the newly computed body to
    // measure against.
    const auto expect_current = [&](const char* after) {
        for (const auto& target : targets) {
            const HttpResponse kept = server.get(target);
            // A failed ASSERT leaves only this lambda: the remaining targets are skipped, but the
            // test goes on after the call.
            ASSERT_EQ(kept.status, 200u) << target;
            EXPECT_EQ(kept.body, server.get(target).body) << target << " " << after;
            EXPECT_EQ(kept.body, anew(target)) << target << " " << after;
        }
    };
    // This round also requests each target before anything changes. Without it the later rounds
    // would have no older replies to catch.
    expect_current("the first scan");

    const auto love_song = server.track_id("Love Song");
    ASSERT_EQ(server.send("PUT", "/api/favorites/" + std::to_string(love_song)).status, 204u);
    // By title the tracks are Blue Moon, Love Song, Lovely Day, Night River, so index 1 is Love
    // Song.
    EXPECT_EQ(server.json("/api/tracks?sort=title")["items"][1]["favorite"], true);
    expect_current("a favourite");

    // Folder B holds Second Dawn with Blue Moon and Lovely Day, which is why the scan must report
    // 2 missing and leave one album with two tracks.
    std::filesystem::remove_all(server.music() / "B");
    ASSERT_EQ(server.send("POST", "/api/library/rescan").status, 202u);
    // The 202 only says that the rescan was accepted, so the checks below must wait for its
    // report. The test for an empty list comes first because `lastScans[0]` must not be read when
    // there is no entry.
    server.wait_for_status([](const json& status) {
        return !status["lastScans"].empty() &&
               status["lastScans"][0]["report"]["missing"].get<std::int64_t>() == 2;
    });
    EXPECT_EQ(server.json("/api/albums")["total"], 1);
    EXPECT_EQ(server.json("/api/info")["trackCount"], 2);
    EXPECT_TRUE(server.json("/api/search?q=bl")["tracks"].empty());
    expect_current("a scan");
}

// While a scan commits batch after batch, every reply is whole (a page agrees with its total), and
// once it ends the kept replies are those of the finished catalogue.
TEST(BrowseRoutes, RepliesStayWholeWhileAScanWrites) {
    LibraryServer server;
    const auto links = server.music() / "links";
    // Hard links give the scan 2000 files to add without copying audio. `i / 100` spreads them
    // over 20 folders of 100; odd numbers link the file from A, even ones the file from B. Links
    // can't cross file systems, so they are made below the music folder itself. With the four
    // sample tracks the total becomes 2004.
    for (int i = 0; i < 2000; ++i) {
        const auto folder = links / std::to_string(i / 100);
        std::filesystem::create_directories(folder);
        std::filesystem::create_hard_link(server.music() / (i % 2 ? "A/01.flac" : "B/02.flac"),
                                          folder / (std::to_string(i) + ".flac"));
    }
    ASSERT_EQ(server.send("POST", "/api/library/rescan").status, 202u);
    int seen_scanning = 0;
    // The bound keeps the loop finite. A scan that outlasts 200 rounds is still covered by the
    // wait below.
    for (int round = 0; round < 200; ++round) {
        // A page holds at most 1,000 tracks.
        const json tracks = server.json("/api/tracks?limit=1000");
        // Both numbers come from one reply, so a commit between counting and reading the page
        // would show as a difference. A total of 700 needs 700 items, a total of 1500 needs 1000.
        EXPECT_EQ(std::min<std::size_t>(tracks["total"].get<std::size_t>(), 1000),
                  tracks["items"].size());
        const json info = server.json("/api/info");
        // Not scanning is no reason to stop by itself, since the rescan may not have begun yet.
        // The full track count has to be there too.
        if (info["scanning"] == true) {
            ++seen_scanning;
        } else if (info["trackCount"] == 2004) {
            break;
        }
    }
    server.wait_for_status([](const json& status) {
        return !status["lastScans"].empty() &&
               status["lastScans"][0]["report"]["added"].get<std::int64_t>() == 2000;
    });
    // The total counts the whole catalogue even though the page itself is cut off at its maximum.
    EXPECT_EQ(server.json("/api/tracks?limit=5000")["total"], 2004);
    EXPECT_EQ(server.json("/api/info")["trackCount"], 2004);
    // Two spellings of the same page, since the offset defaults to 0, must give identical bytes.
    EXPECT_EQ(server.get("/api/tracks?limit=1000").body,
              server.get("/api/tracks?limit=1000&offset=0").body);
    // Recorded rather than asserted, because a quick scan can end before any poll sees it running.
    RecordProperty("polls_while_scanning", seen_scanning);
}

TEST(BrowseRoutes, UnknownIdsAndUnreadableSegments) {
    LibraryServer server;
    struct Case {
        std::string target;
        unsigned status;
        std::string body;
    };
    // A readable id without a row is a 404, even -1. Text that is no 64-bit signed number is a
    // 400: 12345678901234567890 is above the largest value, 9223372036854775807. The message
    // quotes the decoded segment, so `top%20rated` appears as `top rated`.
    const std::vector<Case> cases = {
        {"/api/albums/999999", 404, R"({"error":"album not found"})"},
        {"/api/tracks/999999", 404, R"({"error":"track not found"})"},
        {"/api/artists/999999", 404, R"({"error":"artist not found"})"},
        {"/api/albums/-1", 404, R"({"error":"album not found"})"},
        {"/api/albums/abc", 400, "Invalid URL: Cannot parse `abc` to a `i64`"},
        {"/api/tracks/12345678901234567890", 400,
         "Invalid URL: Cannot parse `12345678901234567890` to a `i64`"},
        {"/api/smart/Most-Played", 400,
         "Invalid URL: unknown variant `Most-Played`, expected one of `most-played`, "
         "`recently-played`, `recently-added`"},
        {"/api/smart/top%20rated", 400,
         "Invalid URL: unknown variant `top rated`, expected one of `most-played`, "
         "`recently-played`, `recently-added`"},
        {"/api/albums?limit=ten", 400,
         "Failed to deserialize query string: limit: invalid digit found in string"},
    };
    for (const Case& c : cases) {
        const HttpResponse response = server.get(c.target);
        EXPECT_EQ(response.status, c.status) << c.target;
        EXPECT_EQ(response.body, c.body) << c.target;
        // In these cases the 404 replies carry JSON and the 400 replies plain text, so the status
        // decides which type to expect.
        EXPECT_EQ(response.header("Content-Type"),
                  c.status == 404 ? "application/json" : "text/plain; charset=utf-8")
            << c.target;
    }
}

TEST(BrowseRoutes, SearchPassesTheTextAndLimitOn) {
    LibraryServer server;

    // Three characters or more: full-text; tracks ordered by title.
    const json love = server.json("/api/search?q=love");
    // "Lovely Day" is found too, so the text needn't be a whole word.
    EXPECT_EQ(texts(love["tracks"]), (Texts{"Love Song", "Lovely Day"}));
    EXPECT_TRUE(love["albums"].empty());
    // Shorter texts match substrings of titles and names.
    const json al = server.json("/api/search?q=al");
    EXPECT_EQ(texts(al["artists"], "name"), (Texts{"Alpha"}));
    // "+" is a space; the catalogue trims the text.
    EXPECT_EQ(texts(server.json("/api/search?q=+second+dawn+")["albums"]), (Texts{"Second Dawn"}));

    // A limit of 0 is held to 1 by the catalogue; a large one to its maximum.
    const json one = server.json("/api/search?q=a&limit=0");
    // The limit applies to each list separately: with 1, a track, an album and an artist still
    // come back together.
    EXPECT_EQ(one["tracks"].size(), 1u);
    EXPECT_EQ(one["albums"].size(), 1u);
    EXPECT_EQ(one["artists"].size(), 1u);
    for (const char* target : {"/api/search?q=a&limit=5000", "/api/search?q=a"}) {
        const json all = server.json(target);
        // "Love Song" and "First Light" contain no `a`, so the full counts show that the title is
        // not the only text matched.
        EXPECT_EQ(all["tracks"].size(), 4u) << target;
        EXPECT_EQ(all["albums"].size(), 2u) << target;
        EXPECT_EQ(all["artists"].size(), 3u) << target;
    }

    EXPECT_EQ(server.json("/api/search?q=%20%20"),
              json::parse(R"({"tracks":[],"albums":[],"artists":[]})"));
    EXPECT_EQ(server.json("/api/search?q="),
              json::parse(R"({"tracks":[],"albums":[],"artists":[]})"));
    // A NUL is one more character of the text, and no title or name holds one: short and long
    // texts alike find nothing and fail nothing.
    for (const char* q : {"%00", "a%00", "a%00b", "love%00", "%00%25", "%22%00"}) {
        // The NULs are still percent-encoded here, so the C strings aren't cut short when they are
        // joined to the target.
        EXPECT_EQ(server.json(std::string("/api/search?q=") + q),
                  json::parse(R"({"tracks":[],"albums":[],"artists":[]})"))
            << q;
    }
    // Empty lists alone could hide a failed read, so the server's log is searched for error lines
    // as well.
    EXPECT_EQ(server.process().log().find(" error "), std::string::npos);

    const HttpResponse missing = server.get("/api/search");
    EXPECT_EQ(missing.status, 400u);
    EXPECT_EQ(missing.body, "Failed to deserialize query string: missing field `q`");
}

TEST(BrowseRoutes, SmartPlaylists) {
    LibraryServer server;
    // Nothing has been played yet, and a known list without tracks is an empty array, not a 404.
    EXPECT_EQ(server.json("/api/smart/most-played"), json::array());
    EXPECT_EQ(server.json("/api/smart/recently-played"), json::array());
    // Added by one scan at the same second: the later row first.
    EXPECT_EQ(texts(server.json("/api/smart/recently-added")),
              (Texts{"Lovely Day", "Blue Moon", "Night River", "Love Song"}));
}

TEST(BrowseRoutes, EmptyCatalogueAnswersEmptyPagesAndLists) {
    // The callback is given a folder and puts nothing in it, so the catalogue stays without rows.
    LibraryServer server([](const std::filesystem::path&) {});
    for (const char* list : {"/api/albums", "/api/tracks", "/api/artists"}) {
        EXPECT_EQ(server.json(list), json::parse(R"({"total":0,"items":[]})")) << list;
    }
    EXPECT_EQ(server.json("/api/genres"), json::array());
    // The facet keys stay present with empty lists; leaving one out would fail this comparison.
    EXPECT_EQ(server.json("/api/focus/facets"),
              json::parse(R"({"sampleRates":[],"bits":[],"years":[],"genres":[],"labels":[],
                              "folders":[]})"));
    EXPECT_EQ(server.json("/api/smart/recently-added"), json::array());
}

}  // namespace
}  // namespace quillet::api::testing
