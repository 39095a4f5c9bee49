/*
 * Turns the text of one frame into a ClientMessage in two stages. First read_tagged finds the
 * "type" and buffers the other members, and the parser checks that nothing follows; then read_body
 * uses the type's number to decode the buffer into the matching struct. The second stage works on
 * values and no longer on text, which is why its errors have no position. The zone command takes a
 * separate path because two readers share its members.
 */
#include "model/ws_message_reader.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/json/parser.hpp"
#include "model/tagged_reader.hpp"
#include "model/ws_message_json.hpp"
#include "model/zone_command_reader.hpp"

namespace quillet::model {

namespace {

// Index of "zone.command" in client_message_types; the static_assert in read_client_message stops
// the build if the list is reordered without it.
constexpr std::size_t zone_command_number = 6;
constexpr std::string_view zone_id_key = "zoneId";

constexpr TaggedForm message_form{
    .tag = "type",
    .names = client_message_types,
    .expecting = "internally tagged enum ClientMessage",
};

// Sets only the message and leaves the rest of the error at its defaults, so no line or column is
// claimed.
json::ReadError plain_error(std::string message) {
    json::ReadError error;
    error.message = std::move(message);
    return error;
}

template <std::size_t I>
std::expected<ClientMessage, json::ReadError> read_body_as(const json::Value& rest) {
    using Message = std::variant_alternative_t<I, ClientMessage::variant>;
    auto message = json::from_value<Message>(rest);
    if (!message) return std::unexpected(std::move(message.error()));
    return ClientMessage(std::move(*message));
}

// "zone.command": the zone id, then the command from the other members.
std::expected<ClientMessage, json::ReadError> read_zone_command_body(const json::Value& rest) {
    const json::Value::Object* members = rest.as_object();
    // The array form ends here: ["zone.command", ...] leaves an array as the remainder, and the
    // command's keys can't be found without names.
    if (members == nullptr) {
        return std::unexpected(plain_error(json::invalid_type_message(
            rest.describe(), "struct variant ClientMessage::ZoneCommand")));
    }
    std::optional<std::string> zone_id;
    json::Value::Object others;
    for (const auto& [key, value] : *members) {
        if (key != zone_id_key) {
            // Copied in order, without judging the key: unknown or repeated ones are left for
            // read_zone_command. From {"zoneId":"a","x":1} only `x` goes on.
            others.emplace_back(key, value);
            continue;
        }
        if (zone_id) {
            return std::unexpected(plain_error(fmt::format("duplicate field `{}`", zone_id_key)));
        }
        std::string error;
        // emplace fills the optional before the string is read, so the optional doubles as the
        // mark that the key was seen. A failed read returns at once, so the unread id is never
        // used.
        if (!json::read_string_value(value, zone_id.emplace(), error)) {
            return std::unexpected(plain_error(std::move(error)));
        }
    }
    if (!zone_id) {
        return std::unexpected(plain_error(fmt::format("missing field `{}`", zone_id_key)));
    }
    auto command = read_zone_command(others);
    if (!command) return std::unexpected(std::move(command.error()));
    return ClientMessage(client_message::ZoneCommand{std::move(*zone_id), std::move(*command)});
}

std::expected<ClientMessage, json::ReadError> read_body(std::size_t number,
                                                        const json::Value& rest) {
    // The template argument must be a constant, so each number needs its own case. find_name
    // yields 0 to 6, which leaves only 6, the zone command, for the default.
    switch (number) {
        case 0:
            return read_body_as<0>(rest);
        case 1:
            return read_body_as<1>(rest);
        case 2:
            return read_body_as<2>(rest);
        case 3:
            return read_body_as<3>(rest);
        case 4:
            return read_body_as<4>(rest);
        case 5:
            return read_body_as<5>(rest);
        default:
            return read_zone_command_body(rest);
    }
}

}  // namespace

std::expected<ClientMessage, json::ReadError> read_client_message(std::string_view text) {
    static_assert(client_message_types[zone_command_number] == "zone.command");
    json::Parser p(text);
    std::size_t number = 0;
    json::Value rest;
    // finish runs only after a successful read, and both come before read_body: text after the
    // closing bracket is reported even if the members are wrong too.
    if (!read_tagged(p, message_form, number, rest) || !p.finish()) {
        return std::unexpected(p.take_error());
    }
    return read_body(number, rest);
}

}  // namespace quillet::model
