// The API document of the server's route table, against the whole API as written out by hand in
// testdata/paths.json. Routes that the route table does not hold yet are stood in for by their
// descriptions as the route table will hold them, so the whole document is checked both before
// and after they arrive, and from then on the real ones are.
#include "server/apidoc/api_document.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/album_json.hpp"
#include "model/credits_json.hpp"
#include "model/enrichment_json.hpp"
#include "model/error_body.hpp"
#include "model/feed_json.hpp"
#include "model/playlist_json.hpp"
#include "model/query_records.hpp"
#include "model/tag_edit_json.hpp"
#include "model/track_json.hpp"
#include "model/ws_message_schema.hpp"
#include "server/api/router.hpp"
#include "server/apidoc/document_order.hpp"
#include "server/apidoc/documented_operations.hpp"
#include "server/http/record_schema.hpp"

namespace quillet::apidoc {
namespace {

using json::SchemaJson;

// The routes of the API that the route table may not hold yet, described as it will.
std::vector<http::RouteDescription> routes_still_to_come() {
    using http::json_record;
    using http::query_record;
    using namespace model;
    // Shared by the entries whose path has an {id} segment.
    const std::vector<http::PathParam> id = {{"id", http::ParamType::integer}};
    // clang-format off
    return {
        {.method = "GET", .path = "/api/albums/{id}/credits", .params = id, .reply = json_record<AlbumCredits>, .statuses = {200, 400, 404, 500}},
        {.method = "POST", .path = "/api/albums/{id}/credits", .params = id, .reply = json_record<AlbumCredits>, .statuses = {200, 400, 404, 500}},
        {.method = "GET", .path = "/api/artists/{id}/about", .params = id, .query = query_record<AboutQuery>, .reply = json_record<ArtistAbout>, .statuses = {200, 400, 404, 500}},
        {.method = "GET", .path = "/api/albums/{id}/match", .params = id, .reply = json_record<AlbumMatchResult>, .statuses = {200, 400, 500, 502}},
        {.method = "POST", .path = "/api/albums/{id}/enrich", .params = id, .body = json_record<AlbumEnrichRequest>, .reply = json_record<TagEditResult>, .statuses = {200, 400, 415, 422, 500, 502}},
        {.method = "GET", .path = "/api/albums/{id}/similar", .params = id, .reply = json_record<std::vector<Album>>, .statuses = {200, 400, 500}},
        {.method = "GET", .path = "/api/recommendations", .query = query_record<LangQuery>, .reply = json_record<std::vector<RecommendationSection>>, .statuses = {200, 400, 500}},
        {.method = "GET", .path = "/api/feed", .query = query_record<FeedQuery>, .reply = json_record<FeedPage>, .statuses = {200, 400, 500}},
    };
    // clang-format on
}

// Method and path together identify a route: GET and POST of /api/albums/{id}/credits are two
// different ones.
bool same_route(const http::RouteDescription& a, const http::RouteDescription& b) {
    return a.method == b.method && a.path == b.path;
}

// The route table, and a stand-in for each route of the API it does not hold yet.
class WholeApi {
  public:
    // Both vectors are filled before this body runs, since members are initialised ahead of it.
    // That is what makes it possible to take pointers to their elements here.
    WholeApi() : table_(api::route_descriptions()) {
        for (const auto& route : table_)
            routes_.push_back(&route);
        for (const auto& route : still_to_come_) {
            const bool served = std::ranges::any_of(
                table_, [&](const auto& held) { return same_route(held, route); });
            if (!served) routes_.push_back(&route);
        }
    }
    // The pointers lead into this object's own vectors, so they are good only while it lives.
    const Routes& routes() const { return routes_; }
    const std::vector<http::RouteDescription>& table() const { return table_; }

  private:
    // Neither vector may grow or shrink after construction, because routes_ holds the addresses of
    // their elements.
    std::vector<http::RouteDescription> table_;
    std::vector<http::RouteDescription> still_to_come_ = routes_still_to_come();
    Routes routes_;
};

SchemaJson expected_paths() {
    // The directory is a string literal defined by the build, joined to the file name by literal
    // concatenation.
    std::ifstream file(QUILLET_APIDOC_TESTDATA "/paths.json");
    return SchemaJson::parse(file);
}

// The names come in the order the object holds them, so comparing two results checks the order as
// well as the set.
std::vector<std::string> keys(const SchemaJson& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items())
        out.push_back(key);
    return out;
}

std::vector<std::string> strings(std::span<const std::string_view> views) {
    // Picks the iterator-range constructor, which builds a string from each view. The copies can
    // then be compared with what keys() returns.
    return {views.begin(), views.end()};
}

// Compares dumped text rather than values, so the order of members counts too.
TEST(ApiDocument, PathsAndOperationsAreThoseOfTheWholeApi) {
    const WholeApi api;
    const SchemaJson document = openapi(api.routes());
    const SchemaJson expected = expected_paths();
    // Stops the test on a difference, so the loop below looks up only paths that the document has.
    ASSERT_EQ(keys(document["paths"]), keys(expected));
    for (const auto& [path, item] : expected.items()) {
        // One path at a time, so a difference names its operation.
        EXPECT_EQ(document["paths"][path].dump(2), item.dump(2)) << path;
    }
    // And once as the bytes of the whole.
    EXPECT_EQ(document["paths"].dump(2), expected.dump(2));
}

// The root order is part of the expectation: openapi comes first and components last, which is not
// alphabetical.
TEST(ApiDocument, RootInfoAndComponents) {
    const WholeApi api;
    const SchemaJson document = openapi(api.routes());
    EXPECT_EQ(keys(document), (std::vector<std::string>{"openapi", "info", "paths", "components"}));
    EXPECT_EQ(document["openapi"], "3.1.0");
    EXPECT_EQ(document["info"].dump(),
              R"({"title":"Quillet API","description":"Quillet library server. WebSocket messages )"
              R"(on /ws are the ClientMessage and ServerMessage schemas.","license":{"name":)"
              R"("UNLICENSED","identifier":"UNLICENSED"},"version":"0.2.1"})");
    EXPECT_EQ(keys(document["components"]), std::vector<std::string>{"schemas"});
    // All 69, each once, in byte order; the four that no operation names among them.
    EXPECT_EQ(keys(document["components"]["schemas"]), strings(component_order()));
    // Written out as text to pin one small schema completely, including required standing before
    // properties.
    EXPECT_EQ(document["components"]["schemas"]["ErrorBody"].dump(),
              R"({"type":"object","required":["error"],"properties":{"error":{"type":"string"}}})");
}

// Checks that the document passes the schemas on unaltered, whether they came in through an
// operation or, like ClientMessage, were added by name.
TEST(ApiDocument, ComponentsAreTheRecordDeclarations) {
    // The temporary lives until the end of this statement, which is long enough because the
    // document keeps no pointers to the routes.
    const SchemaJson document = openapi(WholeApi().routes());
    const auto& schemas = document["components"]["schemas"];
    EXPECT_EQ(schemas["Track"], json::compose<model::Track>());
    EXPECT_EQ(schemas["AlbumCredits"], json::compose<model::AlbumCredits>());
    EXPECT_EQ(schemas["ClientMessage"], json::compose<model::ClientMessage>());
    EXPECT_EQ(schemas["SmartPlaylist"], json::compose<model::SmartPlaylist>());
}

// Every "properties" map of the document, wherever it is nested, in byte order of its names.
void expect_properties_in_byte_order(const SchemaJson& node, const std::string& where) {
    if (node.is_object()) {
        for (const auto& [key, value] : node.items()) {
            if (key == "properties" && value.is_object()) {
                const auto names = keys(value);
                // The location is built up on the way down, for example /components/schemas/Track,
                // so a failure names the object that holds the map.
                EXPECT_TRUE(std::ranges::is_sorted(names)) << where;
            }
            // Goes on below a properties map as well, since a property may itself be an object
            // with properties.
            expect_properties_in_byte_order(value, where + "/" + key);
        }
    } else if (node.is_array()) {
        for (std::size_t i = 0; i < node.size(); ++i)
            expect_properties_in_byte_order(node[i], where + "/" + std::to_string(i));
    }
}

TEST(ApiDocument, PropertiesAreInByteOrderEverywhere) {
    expect_properties_in_byte_order(openapi(WholeApi().routes()), "");
}

// Builds the document three times, the last from a separate copy of the route table, so a result
// that depended on addresses or on earlier calls would show up as different bytes.
TEST(ApiDocument, SameBytesOnEveryBuild) {
    const std::string served = api::openapi_json();
    EXPECT_EQ(api::openapi_json(), served);
    // Must outlive routes, which points to its elements.
    const auto table = api::route_descriptions();
    Routes routes;
    for (const auto& route : table)
        routes.push_back(&route);
    EXPECT_EQ(openapi_json(routes), served);
    EXPECT_TRUE(served.starts_with("{\n  \"openapi\": \"3.1.0\",\n  \"info\": {\n    \"title\""))
        << served.substr(0, 80);
    // The document ends at its closing brace.
    EXPECT_FALSE(served.ends_with("\n"));
}

TEST(ApiDocument, OrderTablesAreInByteOrderAndCoverTheApi) {
    const auto paths = strings(path_order());
    const auto components = strings(component_order());
    EXPECT_TRUE(std::ranges::is_sorted(paths));
    // is_sorted accepts equal neighbours, so this rules out duplicates. In a sorted list, equal
    // names are always adjacent.
    EXPECT_TRUE(std::ranges::adjacent_find(paths) == paths.end());
    EXPECT_TRUE(std::ranges::is_sorted(components));
    EXPECT_TRUE(std::ranges::adjacent_find(components) == components.end());

    std::set<std::string_view> ids;
    std::set<std::string_view> documented_paths;
    for (const auto& operation : documented_operations()) {
        // The second member of the result is false when the id was already there, so a repeated
        // operation id fails under its own name. OpenAPI requires these ids to be unique.
        EXPECT_TRUE(ids.insert(operation.operation_id).second) << operation.operation_id;
        documented_paths.insert(operation.path);
        EXPECT_TRUE(std::ranges::is_sorted(operation.statuses)) << operation.operation_id;
    }
    // Adding or removing a documented operation means changing this number as well.
    EXPECT_EQ(ids.size(), 44u);
    // The set drops repeats, so a path with both GET and POST counts once, and it iterates in byte
    // order. Equality therefore means that no path is missing from the order table and none is
    // there without an operation.
    EXPECT_EQ(std::vector<std::string>(documented_paths.begin(), documented_paths.end()), paths);

    // With only the routes the table holds today, nothing falls outside the order tables.
    const WholeApi api;
    Routes table;
    for (const auto& route : api.table())
        table.push_back(&route);
    const SchemaJson document = openapi(table);
    // openapi() puts names that the order tables lack after the listed ones without complaint, so
    // a forgotten entry is noticed only by a check like this.
    for (const auto& path : keys(document["paths"]))
        EXPECT_NE(std::ranges::find(paths, path), paths.end()) << path;
    for (const auto& name : keys(document["components"]["schemas"]))
        EXPECT_NE(std::ranges::find(components, name), components.end()) << name;
}

TEST(ApiDocument, EveryApiRouteIsDocumentedWithStatusesItAnswers) {
    for (const auto& route : api::route_descriptions()) {
        const std::string name = route.method + " " + route.path;
        const auto* documented = find_operation(route.method, route.path);
        // Routes outside /api/, and the document's own route, must stay undocumented: openapi()
        // leaves a route out exactly because find_operation gives null for it.
        if (!route.path.starts_with("/api/") || route.path == "/api/openapi.json") {
            EXPECT_EQ(documented, nullptr) << name;
            continue;
        }
        // Has to be an ASSERT, because the lines below dereference the pointer.
        ASSERT_NE(documented, nullptr) << name << " is missing from the documented operations";
        // Goes one way only: a documented status must be one the route declares, while a route may
        // declare more than is documented.
        for (const unsigned status : documented->statuses) {
            EXPECT_NE(std::ranges::find(route.statuses, status), route.statuses.end())
                << name << " is documented with " << status << ", which its route does not give";
        }
        // An operation documented as giving bytes of some media type must belong to a route that
        // declares no reply record, or the two would describe different bodies.
        if (!documented->byte_media_type.empty()) {
            EXPECT_FALSE(route.reply) << name;
        }
    }
}

}  // namespace
}  // namespace quillet::apidoc
