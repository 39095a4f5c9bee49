/*
 * Derives the tag arguments of the tools from the field list of model::TagEdit, so that reading,
 * describing and naming them cannot drift apart. for_each_field walks that list, and its callers
 * pick a branch at compile time by the field's value type. A field added to TagEdit shows up in
 * all three results without a change here, if its type is one of those handled.
 */
#include "mcp/tag_edit_fields.hpp"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "mcp/arguments.hpp"
#include "model/tag_edit_json.hpp"

namespace quillet::mcp::tools {

namespace {

using TagEditRecord = json::Record<model::TagEdit>;

// The fields may differ in type, so f must be generic; it is called once per field, in the order
// of TagEditRecord::fields.
template <class F>
void for_each_field(F&& f) {
    std::apply([&](const auto&... field) { (f(field), ...); }, TagEditRecord::fields);
}

template <class Field>
using ValueType = typename std::remove_cvref_t<Field>::member_type::value_type;

// "albumArtist" -> "album_artist"
std::string argument_name(std::string_view key) {
    std::string out;
    for (const char c : key) {
        // A capital starts a new word, so "trackNo" gives "track_no". The cast is needed because
        // std::isupper is undefined for negative char values.
        if (std::isupper(static_cast<unsigned char>(c))) {
            out += '_';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

Json tag_edit(const Json& arguments) {
    Json edit = Json::object();
    for_each_field([&](const auto& field) {
        using Value = ValueType<decltype(field)>;
        const std::string argument = argument_name(field.key);
        const std::string key(field.key);
        if constexpr (std::is_same_v<Value, std::string>) {
            const Json* value = member(arguments, argument);
            if (value && value->is_string()) edit[key] = *value;  // an empty text is a change
        } else if constexpr (std::is_same_v<Value, std::int64_t>) {
            // Tests presence, not the number, so 0 is sent on; the catalogue describes it as
            // removing the value.
            if (const auto value = n(arguments, argument)) edit[key] = *value;
        } else {
            // A TagEdit field of a new type stops the build here rather than being dropped
            // silently.
            static_assert(std::is_same_v<Value, std::vector<std::string>>);
            if (auto list = string_list(arguments, argument)) edit[key] = std::move(*list);
        }
    });
    return edit;
}

Json tag_edit_properties() {
    Json properties = Json::object();
    for_each_field([&](const auto& field) {
        using Value = ValueType<decltype(field)>;
        Json schema;
        if constexpr (std::is_same_v<Value, std::string>) {
            schema = {{"type", "string"}};
        } else if constexpr (std::is_same_v<Value, std::int64_t>) {
            schema = {{"type", "integer"}};
        } else {
            schema = {{"items", {{"type", "string"}}}, {"type", "array"}};
        }
        properties[argument_name(field.key)] = std::move(schema);
    });
    return properties;
}

std::vector<std::string> release_fields() {
    std::vector<std::string> names;
    for_each_field([&](const auto& field) {
        if (field.key != "composers") names.emplace_back(field.key);
    });
    return names;
}

}  // namespace quillet::mcp::tools
