#pragma once

#include <string_view>

#include "core/json/schema.hpp"
#include "server/api/settings_body.hpp"

namespace quillet::json {

// The settings store as the API names it: the body of PUT /api/settings and the reply of both
// settings routes.
template <>
struct Schema<api::SettingsChanges> {
    static constexpr std::string_view name = "Settings";
    static SchemaJson property() { return {{"$ref", schema_ref(name)}}; }
    static SchemaJson compose() {
        return {{"type", "object"},
                {"description", "Any keys with any JSON values; a null value deletes its key."}};
    }
    static void schemas(NamedSchemas&) {}
};

}  // namespace quillet::json
