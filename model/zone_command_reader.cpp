/*
 * Reads a zone command either from the text of a request body or from the members of an object
 * that is already parsed. Both ways first find the command's number from its tag and gather the
 * remaining keys, then hand the two to read_zone_command_rest. That step turns the number into a
 * struct type at compile-time indexes and lets the value codec fill it. Errors come back as a
 * ReadError.
 */
#include "model/zone_command_reader.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/json/parser.hpp"
#include "core/json/value_reader.hpp"
#include "core/text/wire_texts.hpp"
#include "model/tagged_reader.hpp"
#include "model/zone_command_json.hpp"

namespace quillet::model {

namespace {

constexpr std::string_view tag = "command";
constexpr std::size_t command_count = zone_command_names.size();

// Sets only the message; the other members of the error keep their defaults.
json::ReadError plain_error(std::string message) {
    json::ReadError error;
    error.message = std::move(message);
    return error;
}

bool find_command(std::string_view name, std::size_t& number) {
    return find_name(zone_command_names, name, number);
}

std::string unknown_command_message(std::string_view name) {
    return json::unknown_variant_message(name, zone_command_names);
}

std::string_view kind_text(CommandRest::Kind kind) {
    switch (kind) {
        case CommandRest::Kind::optional_value:
            return text::wire_optional_value;
        case CommandRest::Kind::byte_buffer:
            return text::wire_byte_array;
        case CommandRest::Kind::wrapped_value:
            return text::wire_newtype_struct;
        case CommandRest::Kind::json:
            break;
    }
    // Reached for json, which has no text of its own; the caller asks only about the other kinds.
    return {};
}

template <std::size_t I>
bool read_rest_as(const CommandRest& rest, ZoneCommand& out, std::string& error) {
    using Command = std::variant_alternative_t<I, ZoneCommand::variant>;
    // Content that is not JSON is refused for each command, even for one without keys.
    if (rest.kind != CommandRest::Kind::json) {
        error = fmt::format("invalid type: {}, expected {}", kind_text(rest.kind),
                            json::detail::expecting_text<Command>());
        return false;
    }
    // Filled apart from out, so a failed read leaves out unchanged.
    Command command{};
    if (!json::ValueCodec<Command>::read(rest.value, command, error)) return false;
    out = std::move(command);
    return true;
}

template <std::size_t... I>
bool read_rest(std::size_t number, const CommandRest& rest, ZoneCommand& out, std::string& error,
               std::index_sequence<I...>) {
    bool ok = false;
    // Runs the one reader whose index equals number, for 6 the one for Seek. The comma expression
    // yields true even when that reader fails, which ends the search, so the result has to be kept
    // in ok. A number beyond the last command matches nothing and gives false with an empty error.
    static_cast<void>(((number == I && ((ok = read_rest_as<I>(rest, out, error)), true)) || ...));
    return ok;
}

// ----- the body reader

constexpr TaggedForm command_form{
    .tag = tag,
    .names = zone_command_names,
    .expecting = "internally tagged enum ZoneCommand",
};

// ----- the message reader

std::expected<std::size_t, json::ReadError> name_in_message(const json::Value& name) {
    if (const std::string* text = name.as_string()) {
        std::size_t number = 0;
        if (find_command(*text, number)) return number;
        return std::unexpected(plain_error(unknown_command_message(*text)));
    }
    const json::Number* value = name.as_number();
    // The tag may also be the command's number: 6 means "seek", while 17 is out of range for the
    // 17 commands. Other kinds of number get the "variant identifier" error below, like null or a
    // list.
    if (value != nullptr && value->kind == json::Number::Kind::unsigned_integer) {
        if (value->unsigned_value < command_count) return value->unsigned_value;
        return std::unexpected(plain_error(json::invalid_value_message(
            name.describe(), fmt::format("variant index 0 <= i < {}", command_count))));
    }
    return std::unexpected(
        plain_error(json::invalid_type_message(name.describe(), "variant identifier")));
}

}  // namespace

std::expected<ZoneCommand, json::ReadError> read_zone_command_rest(std::size_t number,
                                                                   const CommandRest& rest) {
    // Starts as Play, the first alternative, and is returned only after a successful read.
    ZoneCommand command;
    std::string error;
    if (!read_rest(number, rest, command, error, std::make_index_sequence<command_count>())) {
        return std::unexpected(plain_error(std::move(error)));
    }
    return command;
}

std::expected<ZoneCommand, json::ReadError> read_zone_command(std::string_view body) {
    json::Parser p(body);
    std::size_t number = 0;
    CommandRest rest;
    // Fills only the value of rest, whose kind stays at its default.
    if (!read_tagged(p, command_form, number, rest.value)) return std::unexpected(p.take_error());
    auto command = read_zone_command_rest(number, rest);
    if (!command) return command;
    // Checked last, so an error in the command's keys is reported before one about text after the
    // body.
    if (!p.finish()) return std::unexpected(p.take_error());
    return command;
}

std::expected<ZoneCommand, json::ReadError> read_zone_command(
    std::span<const json::Value::Member> members) {
    std::optional<std::size_t> number;
    json::Value::Object rest;
    for (const auto& [key, value] : members) {
        if (key != tag) {
            // Other keys are copied in their order, repeated and unknown ones included, and judged
            // later by the codec of the command.
            rest.emplace_back(key, value);
            continue;
        }
        // A set number means the tag was seen before. The second one is refused without looking at
        // its value, even if it is the same.
        if (number) return std::unexpected(plain_error(fmt::format("duplicate field `{}`", tag)));
        auto named = name_in_message(value);
        if (!named) return std::unexpected(std::move(named.error()));
        number = *named;
    }
    if (!number) return std::unexpected(plain_error(fmt::format("missing field `{}`", tag)));
    return read_zone_command_rest(*number, CommandRest{.kind = CommandRest::Kind::json,
                                                       .value = json::Value(std::move(rest))});
}

}  // namespace quillet::model
