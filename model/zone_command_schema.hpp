#pragma once

// The component schema of the zone command: a one-of of one object per command. For the API
// document and its tests only; readers of commands include zone_command_reader.hpp.

#include "core/json/schema.hpp"
#include "model/zone_command_json.hpp"

namespace quillet::json {

template <>
struct Schema<model::ZoneCommand> {
    static constexpr std::string_view name = "ZoneCommand";
    static SchemaJson property() { return {{"$ref", schema_ref(name)}}; }
    static SchemaJson compose();
    // QueueMode and RepeatMode, in that order.
    static void schemas(NamedSchemas& out);
};

}  // namespace quillet::json
