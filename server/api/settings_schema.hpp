#pragma once

#include "core/json/schema.hpp"
#include "server/api/settings_body.hpp"

namespace quillet::json {

// The settings store as the API names it, the body of PUT /api/settings and the reply of both
// settings routes: any object, told in place, with no component of its own.
template <>
struct Schema<api::SettingsChanges> {
    static SchemaJson property() { return {{"type", "object"}}; }
};

}  // namespace quillet::json
