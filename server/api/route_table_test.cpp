/*
 * Builds a small table whose handlers answer with their own names, then matches methods and paths
 * against it and compares the outcome as one line of text. A second test reads the body limits
 * straight from the match.
 */
#include "server/api/route_table.hpp"

#include <gtest/gtest.h>

namespace quillet::api {
namespace {

http::Reply named(const char* name) {
    return http::text_reply(200, name);
}

// The literal "/api/albums/match" is added after "/api/albums/{id}", so its win in the cases below
// comes from the preference for literals and not from the order of adding.
Router table() {
    Router router(AppState{});
    router.add("GET", "/api/info",
               [](const AppState&, const http::Request&) { return named("info"); });
    router.add("GET", "/api/albums/{id}", [](auto&, auto&) { return named("album"); });
    router.add("GET", "/api/albums/{id}/credits", [](auto&, auto&) { return named("credits"); });
    router.add("POST", "/api/albums/{id}/credits", [](auto&, auto&) { return named("refresh"); });
    router.add("GET", "/api/albums/match", [](auto&, auto&) { return named("literal"); });
    router.add("PUT", "/api/playlists/{id}", [](auto&, auto&) { return named("put"); });
    router.add("DELETE", "/api/playlists/{id}", [](auto&, auto&) { return named("delete"); });
    router.add(
        "POST", "/api/tags/edit", [](auto&, auto&) { return named("edit"); }, tag_edit_body_limit);
    router.add("GET", "/admin/", [](auto&, auto&) { return named("admin"); });
    return router;
}

// Turns a match into text: "404", "405 " with the allowed methods, or the handler's body followed
// by each parameter, as in "album id=7". The router must outlive the match, which points at a
// handler inside it. An Upgrade would make std::get throw; the table has no WebSocket route.
std::string run(const Router& router, const char* method, const char* path) {
    const auto match = router.match(method, path);
    if (std::holds_alternative<Router::NotFound>(match)) return "404";
    if (auto* refused = std::get_if<Router::MethodNotAllowed>(&match)) {
        return "405 " + refused->allow;
    }
    const auto& found = std::get<Router::Found>(match);
    // The handler gets an empty request, so the parameters in the output come from the match
    // alone.
    std::string out = (*found.handler)(router.state(), http::Request{}).body;
    for (std::size_t i = 0; i < found.params.size(); ++i)
        out += " " + found.names[i] + "=" + found.params[i];
    return out;
}

TEST(RouteTable, MatchesSegmentsExactly) {
    const Router router = table();
    // Near misses sit beside the hits: a trailing slash, a longer name and a different letter case
    // each give 404. The 405 rows also fix the order of the allowed methods, which is the order of
    // adding, with HEAD right after GET.
    const struct {
        const char* method;
        const char* path;
        const char* expected;
    } cases[] = {
        {"GET", "/api/info", "info"},
        {"HEAD", "/api/info", "info"},
        {"GET", "/api/info/", "404"},
        {"GET", "/api/infos", "404"},
        {"GET", "/API/info", "404"},
        {"GET", "/admin/", "admin"},
        {"GET", "/admin", "404"},
        {"GET", "/api/albums/7", "album id=7"},
        {"GET", "/api/albums/a%20b%2F", "album id=a b/"},
        {"GET", "/api/albums/a+b", "album id=a+b"},
        {"GET", "/api/albums/", "404"},  // a parameter is one non-empty segment
        {"GET", "/api/albums//credits", "404"},
        {"GET", "/api/albums/7/credits", "credits id=7"},
        {"POST", "/api/albums/7/credits", "refresh id=7"},
        {"GET", "/api/albums/match", "literal"},  // a literal segment beats a parameter
        {"DELETE", "/api/info", "405 GET,HEAD"},
        {"DELETE", "/api/albums/7/credits", "405 GET,HEAD,POST"},
        {"GET", "/api/playlists/1", "405 PUT,DELETE"},
        {"HEAD", "/api/playlists/1", "405 PUT,DELETE"},
    };
    // The method and path are added to a failure, since all rows share this one expectation.
    for (const auto& c : cases)
        EXPECT_EQ(run(router, c.method, c.path), c.expected) << c.method << " " << c.path;
}

TEST(RouteTable, BodyLimitsPerRoute) {
    const Router router = table();
    const auto edit = router.match("POST", "/api/tags/edit");
    // The route's own limit: 48 * 1024 * 1024 = 50,331,648 bytes.
    EXPECT_EQ(std::get<Router::Found>(edit).body_limit, 50'331'648u);
    const auto other = router.match("POST", "/api/albums/1/credits");
    // Added without a limit, so the default applies: 2 * 1024 * 1024 = 2,097,152 bytes.
    EXPECT_EQ(std::get<Router::Found>(other).body_limit, 2'097'152u);
}

}  // namespace
}  // namespace quillet::api
