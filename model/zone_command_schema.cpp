/*
 * Builds the schema by walking the alternatives of the ZoneCommand variant at compile time,
 * pairing each with the name at the same index. compose() makes one object schema per command, and
 * schemas() collects the components their fields refer to.
 */
#include "model/zone_command_schema.hpp"

#include <map>
#include <utility>

namespace quillet::json {

namespace {

// One alternative of the one-of: the command's own keys, and "command" with its one name.
template <class Command>
SchemaJson alternative(std::string_view command) {
    SchemaJson keys = compose<Command>();
    SchemaJson schema = {{"type", "object"}};
    if (keys.contains("description")) schema["description"] = keys["description"];
    // A command without fields may have no required list, so an empty one is started. "command"
    // goes last: seek gives ["positionMs", "command"].
    SchemaJson required = keys.contains("required") ? keys["required"] : SchemaJson::array();
    required.push_back("command");
    schema["required"] = std::move(required);
    // The map orders the keys by name, which puts "command" after "autoplay" but before
    // "positionMs".
    std::map<std::string, SchemaJson> sorted;
    for (auto& [key, property] : keys["properties"].items())
        sorted.emplace(key, property);
    sorted.emplace("command", SchemaJson{{"type", "string"}, {"enum", {command}}});
    SchemaJson properties = SchemaJson::object();
    for (auto& [key, property] : sorted)
        properties[key] = std::move(property);
    schema["properties"] = std::move(properties);
    return schema;
}

template <std::size_t... I>
SchemaJson alternatives(std::index_sequence<I...>) {
    return SchemaJson::array(
        {alternative<std::variant_alternative_t<I, model::ZoneCommand::variant>>(
            model::zone_command_names[I])...});
}

// The comma fold runs from left to right, so QueueMode from addToQueue comes before RepeatMode
// from setRepeat.
template <std::size_t... I>
void add_references(NamedSchemas& out, std::index_sequence<I...>) {
    (Schema<std::variant_alternative_t<I, model::ZoneCommand::variant>>::schemas(out), ...);
}

// Counted from the names; an index past the variant's last alternative would not compile.
constexpr auto command_numbers = std::make_index_sequence<model::zone_command_names.size()>();

}  // namespace

SchemaJson Schema<model::ZoneCommand>::compose() {
    return {{"oneOf", alternatives(command_numbers)},
            {"description",
             "Control of a zone, sent over WebSocket (`zone.command`) or `POST "
             "/api/zones/{id}/command`."}};
}

void Schema<model::ZoneCommand>::schemas(NamedSchemas& out) {
    add_references(out, command_numbers);
}

}  // namespace quillet::json
