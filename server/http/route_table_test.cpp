/*
 * Tests the router against a small fixed table and checks what record handles put into the API
 * document. Each handler answers with its own label, so a test can tell from the reply body which
 * route was chosen. `run` condenses a match into one string, which lets the cases be written as a
 * plain table of method, path and expected text.
 */
#include "server/http/route_table.hpp"

#include <stdexcept>

#include <gtest/gtest.h>

#include "model/playlist_json.hpp"
#include "model/query_records.hpp"
#include "server/http/record_schema.hpp"

namespace quillet::http {
namespace {

// The larger limit of a route that takes files.
constexpr std::size_t big_body_limit = 48 * 1024 * 1024;

// Captures the pointer, not the characters, so `name` must outlive the handler; the string
// literals passed here do.
Handler named(const char* name) {
    return [name](const Request&) { return text_reply(200, name); };
}

// Shared by the routes whose only parameter is "{id}"; the name must equal the one in the pattern
// or `add` throws.
const std::vector<PathParam> id = {{"id", ParamType::integer}};

// Adds nine routes whose order matters: the description test finds them by index, with
// "/api/tags/edit" at 7 and its own additions from 9 on. The literal "/api/albums/match" is added
// after "/api/albums/{id}", so its win in the match test cannot come from being first.
Router table() {
    Router router;
    router.add({.method = "GET", .path = "/api/info"}, named("info"));
    router.add({.method = "GET", .path = "/api/albums/{id}", .params = id}, named("album"));
    router.add({.method = "GET", .path = "/api/albums/{id}/credits", .params = id},
               named("credits"));
    router.add({.method = "POST", .path = "/api/albums/{id}/credits", .params = id},
               named("refresh"));
    router.add({.method = "GET", .path = "/api/albums/match"}, named("literal"));
    router.add({.method = "PUT", .path = "/api/playlists/{id}", .params = id}, named("put"));
    router.add({.method = "DELETE", .path = "/api/playlists/{id}", .params = id}, named("delete"));
    router.add({.method = "POST", .path = "/api/tags/edit", .body_limit = big_body_limit},
               named("edit"));
    router.add({.method = "GET", .path = "/admin/"}, named("admin"));
    return router;
}

// Gives "404", "405 " with the allowed methods, or the handler's label followed by " name=value"
// for each parameter, such as "album id=7".
std::string run(const Router& router, const char* method, const char* path) {
    const auto match = router.match(method, path);
    if (std::holds_alternative<Router::NotFound>(match)) return "404";
    if (auto* refused = std::get_if<Router::MethodNotAllowed>(&match)) {
        return "405 " + refused->allow;
    }
    // Throws std::bad_variant_access for an Upgrade, so this helper suits only tables without
    // WebSocket routes.
    const auto& found = std::get<Router::Found>(match);
    std::string out = (*found.handler)(Request{}).body;
    for (std::size_t i = 0; i < found.params.size(); ++i)
        out += " " + found.names[i] + "=" + found.params[i];
    return out;
}

TEST(RouteTable, MatchesSegmentsExactly) {
    const Router router = table();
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
    for (const auto& c : cases)
        EXPECT_EQ(run(router, c.method, c.path), c.expected) << c.method << " " << c.path;
}

// The figures are written out so that a change to either constant shows up here: 48 * 1024 * 1024
// is 50,331,648 and the default 2 * 1024 * 1024 is 2,097,152.
TEST(RouteTable, BodyLimitsPerRoute) {
    const Router router = table();
    const auto edit = router.match("POST", "/api/tags/edit");
    EXPECT_EQ(std::get<Router::Found>(edit).body_limit, 50'331'648u);
    const auto other = router.match("POST", "/api/albums/1/credits");
    EXPECT_EQ(std::get<Router::Found>(other).body_limit, 2'097'152u);
}

TEST(RouteTable, KeepsDescriptionsInTheOrderAdded) {
    Router router = table();
    const RouteDescription search{.method = "GET",
                                  .path = "/api/search/{scope}",
                                  .params = {{"scope", ParamType::text}},
                                  .query = query_record<model::SearchQuery>,
                                  .reply = json_record<std::vector<model::Playlist>>,
                                  .statuses = {200, 400, 500}};
    const RouteDescription create{.method = "POST",
                                  .path = "/api/playlists",
                                  .body = json_record<model::NewPlaylist>,
                                  .reply = json_record<model::PlaylistDetail>,
                                  .statuses = {201, 400, 415, 422, 500}};
    // `add` takes its description by value, so `search` and `create` stay intact for the
    // comparisons below.
    router.add(search, named("search"));
    router.add(create, named("create"));

    const auto all = router.descriptions();
    // Nine from `table` plus the two added here.
    ASSERT_EQ(all.size(), 11u);
    EXPECT_EQ(all[0]->path, "/api/info");
    EXPECT_EQ(all[7]->body_limit, big_body_limit);
    EXPECT_EQ(*all[9], search);
    EXPECT_EQ(*all[10], create);
    EXPECT_EQ(all[10]->reply.name, "PlaylistDetail");
    // The name of a list is put together at compile time from its element's name and "[]".
    EXPECT_EQ(all[9]->reply.name, "Playlist[]");
    // `create` declares no query record, so its handle has no schema function and converts to
    // false.
    EXPECT_FALSE(all[10]->query);

    // A match hands over the description of the method it found, HEAD that of GET.
    const auto found = router.match("HEAD", "/api/search/all");
    ASSERT_TRUE(std::holds_alternative<Router::Found>(found));
    // Compares addresses, not contents: the match and `descriptions` must both point at the one
    // object the router stores.
    EXPECT_EQ(std::get<Router::Found>(found).description, all[9]);
    EXPECT_EQ(run(router, "GET", "/api/search/all"), "search scope=all");
    // "/api/playlists" has two segments, so the PUT and DELETE of "/api/playlists/{id}" do not
    // appear among its allowed methods.
    EXPECT_EQ(run(router, "GET", "/api/playlists"), "405 POST");
    EXPECT_EQ(run(router, "PUT", "/api/playlists/3"), "put id=3");
}

TEST(RouteTable, RefusesParametersThatAreNotThePatterns) {
    // In turn: a parameter left undeclared, one declared that the path lacks, a name differing
    // only in case, and the right names in the wrong order.
    const RouteDescription cases[] = {
        {.method = "GET", .path = "/api/albums/{id}"},
        {.method = "GET", .path = "/api/albums", .params = {{"id", ParamType::integer}}},
        {.method = "GET", .path = "/api/albums/{id}", .params = {{"ID", ParamType::integer}}},
        {.method = "GET",
         .path = "/api/{kind}/{id}",
         .params = {{"id", ParamType::integer}, {"kind", ParamType::text}}},
    };
    for (const auto& description : cases) {
        Router router;
        EXPECT_THROW(router.add(description, named("x")), std::invalid_argument)
            << description.path;
        // The exception must leave the router as it was, with nothing half added.
        EXPECT_TRUE(router.descriptions().empty());
    }
}

// What a record handle gives the API document: the schema where the record is used and the named
// schemas it brings along; a query record gives its parameters.
TEST(RecordType, GivesTheSchemaOfItsDeclaration) {
    RecordSchema one;
    json_record<model::PlaylistDetail>.schema(one);
    EXPECT_EQ(one.schema.dump(), R"({"$ref":"#/components/schemas/PlaylistDetail"})");
    ASSERT_FALSE(one.components.empty());
    EXPECT_EQ(one.components.front().first, "PlaylistDetail");
    // The reference above only points to the schema by name; the full definition has to come along
    // as a component.
    EXPECT_EQ(one.components.front().second, json::compose<model::PlaylistDetail>());

    RecordSchema list;
    json_record<std::vector<model::Playlist>>.schema(list);
    // The array is written in place and only its element is a reference, so the first component is
    // "Playlist", not "Playlist[]".
    EXPECT_EQ(list.schema.dump(),
              R"({"type":"array","items":{"$ref":"#/components/schemas/Playlist"}})");
    ASSERT_FALSE(list.components.empty());
    EXPECT_EQ(list.components.front().first, "Playlist");

    RecordSchema query;
    query_record<model::SearchQuery>.schema(query);
    EXPECT_EQ(query.schema, model::query_parameters<model::SearchQuery>());
    // One parameter object for each of the two fields of the record.
    EXPECT_EQ(query.schema.size(), 2u);
    EXPECT_TRUE(query.components.empty());

    // Handles compare by name and schema function, so a record and a list of it are different.
    EXPECT_NE(json_record<model::Playlist>, json_record<std::vector<model::Playlist>>);
    EXPECT_FALSE(RecordType{});
}

}  // namespace
}  // namespace quillet::http
