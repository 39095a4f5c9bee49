#pragma once

// The component schemas of the two WebSocket message unions, for the API document and its tests
// only. Their own component names are "ClientMessage" and "ServerMessage"; `schemas` gives the
// named schemas they refer to, in reference order (names may repeat; the document keeps one per
// name).

#include "core/json/schema.hpp"
#include "model/ws_message_json.hpp"
#include "model/zone_command_schema.hpp"

namespace quillet::json {

template <>
struct Schema<model::ClientMessage> {
    static constexpr std::string_view name = "ClientMessage";
    static SchemaJson property() { return {{"$ref", schema_ref(name)}}; }
    static SchemaJson compose();
    static void schemas(NamedSchemas& out);
};

template <>
struct Schema<model::ServerMessage> {
    static constexpr std::string_view name = "ServerMessage";
    static SchemaJson property() { return {{"$ref", schema_ref(name)}}; }
    static SchemaJson compose();
    static void schemas(NamedSchemas& out);
};

}  // namespace quillet::json
