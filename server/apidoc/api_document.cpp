#include "server/apidoc/api_document.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "model/error_body.hpp"
#include "model/playlist_json.hpp"
#include "model/source_json.hpp"
#include "model/ws_message_schema.hpp"
#include "model/zone_command_schema.hpp"
#include "model/zone_json.hpp"
#include "server/apidoc/document_order.hpp"
#include "server/apidoc/documented_operations.hpp"
#include "server/apidoc/operation_object.hpp"
#include "server/http/record_schema.hpp"

namespace quillet::apidoc {

namespace {

using json::SchemaJson;

// The methods a path item holds, in the order it writes them, with their member names.
struct Method {
    std::string_view http;
    std::string_view member;
};
constexpr std::array<Method, 4> methods = {
    {{"GET", "get"}, {"PUT", "put"}, {"POST", "post"}, {"DELETE", "delete"}}};

using PathItem = std::array<std::optional<SchemaJson>, methods.size()>;

std::size_t method_index(std::string_view method) {
    for (std::size_t i = 0; i < methods.size(); ++i) {
        if (methods[i].http == method) return i;
    }
    return methods.size();
}

// The schemas the document names apart from any operation: the server info, the WebSocket
// messages (named in the description of the document), the zone records they carry, the smart
// playlist kinds and the error body.
void add_explicit_components(json::NamedSchemas& out) {
    using namespace model;
    for (const http::RecordType& type :
         {http::json_record<ServerInfo>, http::json_record<ServerMode>,
          http::json_record<ClientMessage>, http::json_record<ServerMessage>,
          http::json_record<PlayerCapabilities>, http::json_record<ZoneCommand>,
          http::json_record<ZoneState>, http::json_record<SmartPlaylist>,
          http::json_record<ErrorBody>}) {
        http::RecordSchema schema;
        type.schema(schema);
        std::ranges::move(schema.components, std::back_inserter(out));
    }
}

// The map's entries in the order of `order`, then those it does not list, in byte order.
template <class Value>
std::vector<std::pair<const std::string*, Value*>> in_order(
    std::map<std::string, Value>& map, std::span<const std::string_view> order) {
    std::vector<std::pair<const std::string*, Value*>> out;
    for (const auto name : order) {
        if (auto it = map.find(std::string(name)); it != map.end())
            out.emplace_back(&it->first, &it->second);
    }
    for (auto& [name, value] : map) {
        if (std::ranges::find(order, name) == order.end()) out.emplace_back(&name, &value);
    }
    return out;
}

SchemaJson info() {
    return {{"title", "Quillet API"},
            {"description",
             "Quillet library server. WebSocket messages on /ws are the ClientMessage and "
             "ServerMessage schemas."},
            {"license", {{"name", "UNLICENSED"}, {"identifier", "UNLICENSED"}}},
            {"version", "0.2.1"}};
}

}  // namespace

SchemaJson openapi(const Routes& routes) {
    json::NamedSchemas named;
    add_explicit_components(named);

    std::map<std::string, PathItem> paths;
    for (const http::RouteDescription* route : routes) {
        const DocumentedOperation* documented = find_operation(route->method, route->path);
        const std::size_t method = method_index(route->method);
        if (documented == nullptr || method == methods.size()) continue;
        auto& slot = paths[route->path][method];
        // A second route of the same method and path would never be reached: keep the first.
        if (!slot) slot = operation_object(*documented, *route, named);
    }

    // One schema per name: every record of one name gives the same schema.
    std::map<std::string, SchemaJson> components;
    for (auto& [name, schema] : named)
        components.insert_or_assign(name, std::move(schema));

    SchemaJson path_items = SchemaJson::object();
    for (auto [path, item] : in_order(paths, path_order())) {
        SchemaJson object = SchemaJson::object();
        for (std::size_t i = 0; i < methods.size(); ++i) {
            if ((*item)[i]) object[methods[i].member] = std::move(*(*item)[i]);
        }
        path_items[*path] = std::move(object);
    }
    SchemaJson schemas = SchemaJson::object();
    for (auto [name, schema] : in_order(components, component_order()))
        schemas[*name] = std::move(*schema);

    return {{"openapi", "3.1.0"},
            {"info", info()},
            {"paths", std::move(path_items)},
            {"components", {{"schemas", std::move(schemas)}}}};
}

std::string openapi_json(const Routes& routes) {
    return openapi(routes).dump(2);
}

}  // namespace quillet::apidoc
