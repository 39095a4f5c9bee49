#pragma once

#include <string_view>

#include "core/json/record.hpp"
#include "core/json/schema.hpp"
#include "core/json/value.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::api {

// The body of PUT /api/settings: any JSON object, a repeated key keeping its later value.
struct SettingsChanges {
    json::Value object;

    // Key to value, in the catalogue's form; a null value asks for the key to be deleted.
    catalogue::Settings to_settings() const;
};

}  // namespace quillet::api

namespace quillet::json {

template <>
struct Codec<api::SettingsChanges> {
    static constexpr std::string_view expected = "a map";
    static void write(Writer& w, const api::SettingsChanges& v) { write_value(w, v.object); }
    // Anything but an object is well-formed JSON of the wrong type.
    static bool read(Parser& p, api::SettingsChanges& v) {
        const int next = p.peek_after_whitespace();
        if (next >= 0 && next != '{') return p.fail_invalid_type(expected);
        if (!read_value(p, v.object)) return false;
        v.object = v.object.sorted();
        return true;
    }
};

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
