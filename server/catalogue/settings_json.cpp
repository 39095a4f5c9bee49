/*
 * Turns setting values into compact JSON text. One recursive writer serves both entry points, the
 * text of a single value and the object that holds all settings, so a value reads the same in
 * either. Each call builds its own string and writer and shares no state.
 */
#include "server/catalogue/settings_json.hpp"

#include <map>
#include <string_view>

#include "core/json/writer.hpp"

namespace quillet::catalogue {

namespace {

// Strings, arrays and objects are written here because they can hold ill-formed text or repeated
// keys at any depth; numbers, booleans and null go to the general writer.
void write_setting(json::Writer& writer, const json::Value& value) {
    if (const std::string* text = value.as_string()) {
        writer.string(*text);
    } else if (const json::Value::Array* array = value.as_array()) {
        writer.begin_array();
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i > 0) writer.comma();
            write_setting(writer, (*array)[i]);
        }
        writer.end_array();
    } else if (const json::Value::Object* object = value.as_object()) {
        // Keys are ordered by their bytes as given; only then is ill-formed text replaced.
        std::map<std::string_view, const json::Value*> latest;
        // Members are visited in order, so {"b":1,"b":-0.0} leaves -0.0. The map holds views and
        // pointers into the object, not copies.
        for (const json::Value::Member& member : *object)
            latest.insert_or_assign(member.first, &member.second);
        writer.begin_object();
        bool first = true;
        for (const auto& [key, member] : latest) {
            if (!first) writer.comma();
            first = false;
            writer.string(key);
            writer.raw(":");
            write_setting(writer, *member);
        }
        writer.end_object();
    } else {
        json::write_value(writer, value);
    }
}

}  // namespace

std::string setting_json(const json::Value& value) {
    std::string out;
    json::Writer writer(out);
    write_setting(writer, value);
    return out;
}

std::string settings_json(const Settings& settings) {
    std::string out;
    json::Writer writer(out);
    writer.begin_object();
    bool first = true;
    for (const auto& [key, value] : settings) {
        if (!first) writer.comma();
        first = false;
        writer.string(key);
        writer.raw(":");
        write_setting(writer, value);
    }
    writer.end_object();
    return out;
}

}  // namespace quillet::catalogue
