/*
 * Drives the playlist and favourites routes over HTTP against a real server with the four fixture
 * tracks. Each test starts its own server, so each begins with just the favourites playlist. Track
 * ids are looked up by title, and playlist contents are compared as lists of titles, which checks
 * order and duplicates together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "server/api/library_server_fixture.hpp"

namespace quillet::api::testing {
namespace {

using nlohmann::json;
using Texts = std::vector<std::string>;

// Keeps the playlist's order and repeats, since the tests compare both.
Texts titles(const json& detail) {
    Texts out;
    for (const auto& track : detail["tracks"])
        out.push_back(track["title"].get<std::string>());
    return out;
}

// The favourites playlist that every catalogue starts with.
std::int64_t favorites_id(const LibraryServer& server) {
    // Found by its kind, so the lookup doesn't depend on the display name.
    for (const auto& playlist : server.json("/api/playlists")) {
        if (playlist["kind"] == "favorites") return playlist["id"].get<std::int64_t>();
    }
    throw std::runtime_error("no favourites playlist");
}

struct Ids {
    std::int64_t love, night, blue, lovely;
};

// The values must follow the order of the struct's fields, as they are matched by position.
Ids track_ids(const LibraryServer& server) {
    return {server.track_id("Love Song"), server.track_id("Night River"),
            server.track_id("Blue Moon"), server.track_id("Lovely Day")};
}

TEST(PlaylistRoutes, CreateTrimsTheNameAndKeepsKnownTracksInOrder) {
    LibraryServer server;
    const Ids t = track_ids(server);

    const HttpResponse created =
        server.send("POST", "/api/playlists",
                    fmt::format(R"({{"name":" \u3000Road Trip\n","trackIds":[{},999999,{},{}]}})",
                                t.blue, t.love, t.blue));
    ASSERT_EQ(created.status, 201u) << created.body;
    EXPECT_EQ(created.header("Content-Type"), "application/json");
    const json detail = parsed(created);
    EXPECT_EQ(detail["playlist"]["name"], "Road Trip");
    EXPECT_EQ(detail["playlist"]["kind"], "manual");
    // Four ids were sent; 999999 names no track and is dropped, while the repeated "Blue Moon"
    // stays.
    EXPECT_EQ(detail["playlist"]["trackCount"], 3);
    EXPECT_EQ(titles(detail), (Texts{"Blue Moon", "Love Song", "Blue Moon"}));
    const auto id = detail["playlist"]["id"].get<std::int64_t>();
    // Reading the playlist back must give exactly what the create call answered.
    EXPECT_EQ(server.json(fmt::format("/api/playlists/{}", id)), detail);

    // The track list may be left out when creating, and the playlist then starts empty.
    const HttpResponse empty = server.send("POST", "/api/playlists", R"({"name":"Empty"})");
    ASSERT_EQ(empty.status, 201u);
    EXPECT_EQ(parsed(empty)["tracks"], json::array());

    // Refused before any catalogue work: nothing is created.
    const HttpResponse blank =
        server.send("POST", "/api/playlists", R"({"name":" \t ","trackIds":[1]})");
    EXPECT_EQ(blank.status, 400u);
    EXPECT_EQ(blank.body, R"({"error":"name is empty"})");
    // A missing name fails while the body is being read, hence 422; the blank one above was
    // readable and got 400.
    const HttpResponse unnamed = server.send("POST", "/api/playlists", R"({"trackIds":[1]})");
    EXPECT_EQ(unnamed.status, 422u);
    EXPECT_TRUE(unnamed.body.starts_with(
        "Failed to deserialize the JSON body into the target type: missing field `name`"))
        << unnamed.body;
    // Built by hand because the fixture's send always declares JSON.
    HttpRequest plain{.method = "POST",
                      .target = "/api/playlists",
                      .headers = {{"Content-Type", "text/plain"}},
                      .body = R"({"name":"x"})"};
    const HttpResponse not_json = http(server.process().port(), plain);
    EXPECT_EQ(not_json.status, 415u);
    EXPECT_EQ(not_json.body, "Expected request with `Content-Type: application/json`");
    EXPECT_EQ(server.json("/api/playlists").size(), 3u);  // favourites and the two above
}

TEST(PlaylistRoutes, UpdateRenamesManualPlaylistsAndReplacesItemsOfEither) {
    LibraryServer server;
    const Ids t = track_ids(server);
    const auto favorites = favorites_id(server);
    const json made = parsed(server.send(
        "POST", "/api/playlists", fmt::format(R"({{"name":"Mix","trackIds":[{}]}})", t.love)));
    const auto id = made["playlist"]["id"].get<std::int64_t>();
    const std::string path = fmt::format("/api/playlists/{}", id);

    // An empty name is passed on as it is.
    const HttpResponse renamed = server.send("PUT", path, R"({"name":""})");
    ASSERT_EQ(renamed.status, 200u) << renamed.body;
    EXPECT_EQ(parsed(renamed)["playlist"]["name"], "");
    // Leaving out the track list keeps the items.
    EXPECT_EQ(titles(parsed(renamed)), (Texts{"Love Song"}));

    const HttpResponse replaced =
        server.send("PUT", path, fmt::format(R"({{"trackIds":[{},{}]}})", t.lovely, t.night));
    EXPECT_EQ(titles(parsed(replaced)), (Texts{"Lovely Day", "Night River"}));
    // An empty object is a valid update that changes neither the name nor the items.
    const HttpResponse untouched = server.send("PUT", path, "{}");
    EXPECT_EQ(untouched.status, 200u);
    EXPECT_EQ(titles(parsed(untouched)), (Texts{"Lovely Day", "Night River"}));

    // The favourites playlist keeps its name but takes new items.
    const std::string favorites_path = fmt::format("/api/playlists/{}", favorites);
    const HttpResponse fav = server.send(
        "PUT", favorites_path, fmt::format(R"({{"name":"Mine","trackIds":[{}]}})", t.blue));
    ASSERT_EQ(fav.status, 200u);
    // The new name is ignored without an error, while the items sent along with it are still
    // replaced.
    EXPECT_EQ(parsed(fav)["playlist"]["name"], "Favorites");
    EXPECT_EQ(titles(parsed(fav)), (Texts{"Blue Moon"}));
    // An empty list clears the items, unlike a missing one, which leaves them alone.
    const HttpResponse emptied = server.send("PUT", favorites_path, R"({"trackIds":[]})");
    EXPECT_EQ(parsed(emptied)["tracks"], json::array());

    // The three routes share one "not found" answer for an unknown id, whether they read or
    // change.
    for (const auto& [method, target, body] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"GET", "/api/playlists/999999", ""},
             {"PUT", "/api/playlists/999999", R"({"name":"x"})"},
             {"POST", "/api/playlists/999999/tracks", R"({"trackIds":[1]})"}}) {
        const HttpResponse response = server.send(method, target, body);
        EXPECT_EQ(response.status, 404u) << method << " " << target;
        EXPECT_EQ(response.body, R"({"error":"playlist not found"})") << method << " " << target;
    }
}

TEST(PlaylistRoutes, DeleteTakesManualPlaylistsOnly) {
    LibraryServer server;
    const json made = parsed(server.send("POST", "/api/playlists", R"({"name":"Gone"})"));
    const std::string path = fmt::format("/api/playlists/{}", made["playlist"]["id"].get<int>());

    const HttpResponse deleted = server.send("DELETE", path);
    EXPECT_EQ(deleted.status, 204u);
    EXPECT_EQ(deleted.body, "");
    EXPECT_FALSE(deleted.has_header("Content-Type"));
    // A playlist that is already gone and the favourites playlist get the same answer, so a
    // repeated delete is a 404 and not a second 204.
    for (const std::string& target :
         {path, fmt::format("/api/playlists/{}", favorites_id(server))}) {
        const HttpResponse again = server.send("DELETE", target);
        EXPECT_EQ(again.status, 404u) << target;
        EXPECT_EQ(again.body, R"({"error":"manual playlist not found"})") << target;
    }
    // Only the favourites playlist is left.
    EXPECT_EQ(server.json("/api/playlists").size(), 1u);
}

TEST(PlaylistRoutes, AddTracksAtAPositionHeldToTheList) {
    LibraryServer server;
    const Ids t = track_ids(server);
    const json made =
        parsed(server.send("POST", "/api/playlists",
                           fmt::format(R"({{"name":"P","trackIds":[{},{}]}})", t.love, t.night)));
    const std::string path =
        fmt::format("/api/playlists/{}/tracks", made["playlist"]["id"].get<int>());

    struct Case {
        std::string body;
        Texts expected;
    };
    // The cases run in order on one playlist, each building on the list before it. It starts as
    // Love Song, Night River. Position -5 is held to 0, 1 inserts after the first track, 1000000
    // is held to the end of a list of four, and a missing position appends.
    const std::vector<Case> cases = {
        {fmt::format(R"({{"trackIds":[{}],"position":-5}})", t.blue),
         {"Blue Moon", "Love Song", "Night River"}},
        {fmt::format(R"({{"trackIds":[{},999999],"position":1}})", t.lovely),
         {"Blue Moon", "Lovely Day", "Love Song", "Night River"}},
        {fmt::format(R"({{"trackIds":[{}],"position":1000000}})", t.love),
         {"Blue Moon", "Lovely Day", "Love Song", "Night River", "Love Song"}},
        {fmt::format(R"({{"trackIds":[{}]}})", t.blue),
         {"Blue Moon", "Lovely Day", "Love Song", "Night River", "Love Song", "Blue Moon"}},
    };
    for (const Case& c : cases) {
        const HttpResponse added = server.send("POST", path, c.body);
        ASSERT_EQ(added.status, 200u) << added.body;
        EXPECT_EQ(titles(parsed(added)), c.expected) << c.body;
    }
    // The position may be left out, but the ids may not.
    const HttpResponse no_ids = server.send("POST", path, R"({"position":0})");
    EXPECT_EQ(no_ids.status, 422u);
    EXPECT_TRUE(no_ids.body.find("missing field `trackIds`") != std::string::npos) << no_ids.body;
}

TEST(PlaylistRoutes, FavouritesAreMarkedOnceAndUnmarkedQuietly) {
    LibraryServer server;
    const Ids t = track_ids(server);
    const std::string favorites = fmt::format("/api/playlists/{}", favorites_id(server));
    // Marking and unmarking share one contract: 204 and no body, whether or not anything changed.
    const auto mark = [&](const char* method, std::int64_t track) {
        const HttpResponse response = server.send(method, fmt::format("/api/favorites/{}", track));
        EXPECT_EQ(response.status, 204u) << method << " " << track;
        EXPECT_EQ(response.body, "");
    };

    mark("PUT", t.night);
    mark("PUT", t.love);
    mark("PUT", t.night);  // moves to the end, still once
    // Marked as night, love, night: the second mark moves Night River behind Love Song instead of
    // listing it twice.
    EXPECT_EQ(titles(server.json(favorites)), (Texts{"Love Song", "Night River"}));
    // The track's own record must agree with the playlist.
    EXPECT_EQ(server.json(fmt::format("/api/tracks/{}", t.night))["favorite"], true);
    EXPECT_EQ(server.json(fmt::format("/api/tracks/{}", t.blue))["favorite"], false);

    mark("DELETE", t.blue);  // no favourite: nothing to do
    mark("PUT", 999999);     // no such track: nothing added
    mark("DELETE", t.love);
    EXPECT_EQ(titles(server.json(favorites)), (Texts{"Night River"}));
    EXPECT_EQ(server.json(fmt::format("/api/tracks/{}", t.love))["favorite"], false);

    // An id that isn't a number is refused with plain text, not with the JSON error object of the
    // other failures.
    const HttpResponse bad = server.send("PUT", "/api/favorites/x1");
    EXPECT_EQ(bad.status, 400u);
    EXPECT_EQ(bad.body, "Invalid URL: Cannot parse `x1` to a `i64`");
}

TEST(PlaylistRoutes, ListHasFavouritesFirstThenNamesWithoutRegardToCase) {
    LibraryServer server;
    // Created out of order and in mixed case. Sorting by bytes would put "Delta" before "beta", so
    // the expected list tells the two orders apart.
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) {
        ASSERT_EQ(
            server.send("POST", "/api/playlists", fmt::format(R"({{"name":"{}"}})", name)).status,
            201u);
    }
    Texts names;
    for (const auto& playlist : server.json("/api/playlists")) {
        names.push_back(playlist["name"].get<std::string>());
    }
    EXPECT_EQ(names, (Texts{"Favorites", "Alpha", "beta", "Delta", "gamma"}));
}

}  // namespace
}  // namespace quillet::api::testing
