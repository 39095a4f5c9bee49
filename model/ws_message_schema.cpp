/*
 * Builds the schemas of the client and server message unions from the schemas of their messages.
 * Each plain variant is composed from its record, gains a "type" property with one permitted
 * value, and is put into a "oneOf" list in variant order. The zone command is the exception, as
 * its own schema is a reference that has to be combined with the message's keys. Separate
 * functions collect the named schemas that the unions refer to.
 */
#include "model/ws_message_schema.hpp"

#include <map>
#include <utility>
#include <variant>

namespace quillet::json {

namespace {

SchemaJson type_property(std::string_view type) {
    return {{"type", "string"}, {"enum", SchemaJson::array({type})}};
}

// One variant of a union: its members and "type" with its one value (in byte order of their
// names), the required members followed by "type", and its description.
template <class Message>
SchemaJson variant_schema(std::string_view type) {
    SchemaJson members = compose<Message>();
    std::map<std::string, SchemaJson> sorted;
    for (auto& [key, property] : members["properties"].items())
        sorted.emplace(key, property);
    // The map puts "type" in its sorted place, for player.state between "trackId" and "volume".
    // emplace never replaces an entry, so a message member of that name would win over the tag.
    sorted.emplace("type", type_property(type));
    SchemaJson properties = SchemaJson::object();
    for (auto& [key, property] : sorted)
        properties[key] = std::move(property);
    // A message without required members may have no such list; player.play then ends up with just
    // "type". The list keeps member order and is not sorted.
    SchemaJson required = members.contains("required") ? members["required"] : SchemaJson::array();
    required.push_back("type");
    // Keys in the order every object schema of the document has them.
    SchemaJson schema = {{"type", "object"}};
    if (members.contains("description")) schema["description"] = members["description"];
    schema["required"] = std::move(required);
    schema["properties"] = std::move(properties);
    return schema;
}

// The object variants of a union, in order: the alternatives 0 .. I.
template <class Union, std::size_t... I>
SchemaJson variants(const auto& types, std::index_sequence<I...>) {
    SchemaJson items = SchemaJson::array();
    (items.push_back(
         variant_schema<std::variant_alternative_t<I, typename Union::variant>>(types[I])),
     ...);
    return items;
}

constexpr std::string_view zone_command_description = "Control a zone.";

// "zone.command" holds the command's members, its zone id and its type in one object.
SchemaJson zone_command_variant() {
    SchemaJson zone_id = {{"type", "object"},
                          {"required", SchemaJson::array({"zoneId"})},
                          {"properties", {{"zoneId", {{"type", "string"}}}}}};
    SchemaJson type = {{"type", "object"},
                       {"description", zone_command_description},
                       {"required", SchemaJson::array({"type"})},
                       {"properties", {{"type", type_property("zone.command")}}}};
    // The order of the three parts matters to the tests, which look for the type object at index
    // 2.
    return {{"allOf", SchemaJson::array({Schema<model::ZoneCommand>::property(), std::move(zone_id),
                                         std::move(type)})},
            {"description", zone_command_description}};
}

}  // namespace

SchemaJson Schema<model::ClientMessage>::compose() {
    constexpr auto& types = model::client_message_types;
    // The count is one short to leave out the last alternative, which is appended by hand below.
    // ZoneCommand must stay last in the variant for this to hold.
    SchemaJson items = variants<model::ClientMessage>(
        types, std::make_index_sequence<std::variant_size_v<model::ClientMessage::variant> - 1>());
    items.push_back(zone_command_variant());
    return {{"oneOf", std::move(items)}, {"description", "Message from a client to the server."}};
}

void Schema<model::ClientMessage>::schemas(NamedSchemas& out) {
    References<model::PlayerCapabilities>::add(out);
    References<model::PlayState>::add(out);
    References<model::ZoneCommand>::add(out);
    // Adds what the command schema itself refers to, QueueMode and RepeatMode, after the direct
    // references.
    Schema<model::ZoneCommand>::schemas(out);
}

SchemaJson Schema<model::ServerMessage>::compose() {
    SchemaJson items = variants<model::ServerMessage>(
        model::server_message_types,
        std::make_index_sequence<std::variant_size_v<model::ServerMessage::variant>>());
    return {{"oneOf", std::move(items)}, {"description", "Message from the server to clients."}};
}

// Direct references come first, one for each use, so Track and ZoneState appear twice. The nested
// schemas follow in the same order.
void Schema<model::ServerMessage>::schemas(NamedSchemas& out) {
    References<model::ZoneState>::add(out);
    References<model::Track>::add(out);
    References<model::Track>::add(out);
    References<model::ZoneState>::add(out);
    References<model::Source>::add(out);
    Schema<model::ZoneState>::schemas(out);
    Schema<model::Track>::schemas(out);
    Schema<model::Track>::schemas(out);
    Schema<model::ZoneState>::schemas(out);
}

}  // namespace quillet::json
