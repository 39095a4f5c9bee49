/*
 * Reads a zone command in two steps: first the name under "command" and a buffer of everything
 * else, then that buffer through the codec of the named alternative. The buffer is needed because
 * in an object the name may come after the members it gives meaning to. Body text passes through
 * read_name_and_rest, members that are already parsed through the second read_zone_command, and
 * both end in read_zone_command_rest. Between the steps a command is just a number, used both as a
 * position in zone_command_names and as an index into ZoneCommand::variant, so those two must keep
 * the same order.
 */
#include "server/model/zone_command_reader.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "server/core/json/parser.hpp"
#include "server/core/json/value_reader.hpp"
#include "server/model/zone_command_json.hpp"

namespace quillet::model {

namespace {

constexpr std::string_view tag = "command";
// Also the length of the index sequence in read_zone_command_rest, so a name without an
// alternative at the same index does not compile.
constexpr std::size_t command_count = zone_command_names.size();

// Fills in the message only; the rest of the ReadError keeps its defaults.
json::ReadError plain_error(std::string message) {
    json::ReadError error;
    error.message = std::move(message);
    return error;
}

// Compares exactly, case included. `number` is written only on a match, so callers must not use it
// after false.
bool find_command(std::string_view name, std::size_t& number) {
    for (std::size_t i = 0; i < command_count; ++i) {
        if (zone_command_names[i] == name) {
            number = i;
            return true;
        }
    }
    return false;
}

std::string unknown_command_message(std::string_view name) {
    return json::unknown_variant_message(name, zone_command_names);
}

// Kind::json gives an empty text; read_rest_as asks only after ruling that kind out.
std::string_view kind_text(CommandRest::Kind kind) {
    switch (kind) {
        case CommandRest::Kind::optional_value:
            return "Option value";
        case CommandRest::Kind::byte_buffer:
            return "byte array";
        case CommandRest::Kind::wrapped_value:
            return "newtype struct";
        case CommandRest::Kind::json:
            break;
    }
    return {};
}

// Reads the rest as alternative I. `out` is assigned only after the codec has succeeded, so a
// failed read leaves it as it was.
template <std::size_t I>
bool read_rest_as(const CommandRest& rest, ZoneCommand& out, std::string& error) {
    using Command = std::variant_alternative_t<I, ZoneCommand::variant>;
    // Only a json rest is handed to the codec. The other kinds become a type error, such as
    // "invalid type: byte array, expected ..." for byte_buffer.
    if (rest.kind != CommandRest::Kind::json) {
        error = fmt::format("invalid type: {}, expected {}", kind_text(rest.kind),
                            json::detail::expecting_text<Command>());
        return false;
    }
    Command command{};
    if (!json::ValueCodec<Command>::read(rest.value, command, error)) return false;
    out = std::move(command);
    return true;
}

// Turns the runtime number into a compile-time index. With number 2, the comparisons with 0 and 1
// are false, index 2 is read, and the `true` after the comma stops the fold even when that read
// fails; the result travels in `ok`. A number outside the sequence gives false with an empty
// error.
template <std::size_t... I>
bool read_rest(std::size_t number, const CommandRest& rest, ZoneCommand& out, std::string& error,
               std::index_sequence<I...>) {
    bool ok = false;
    static_cast<void>(((number == I && ((ok = read_rest_as<I>(rest, out, error)), true)) || ...));
    return ok;
}

// ----- the body reader

// Reads the name at the parser's position: a JSON string naming one of the commands.
bool read_name(json::Parser& p, std::size_t& number) {
    const int c = p.peek_after_whitespace();
    if (c < 0) return p.fail_at_peek(json::SyntaxCode::eof_while_parsing_value);
    if (c != '"') return p.fail_invalid_type("variant identifier");
    p.eat();
    std::string name;
    if (!p.parse_string_body(name)) return false;
    if (find_command(name, number)) return true;
    p.fail_data(unknown_command_message(name));
    p.place_failure();
    return false;
}

// Collects the members other than the tag in the order they arrive. Each push_key is undone before
// the result is looked at, so the path stays balanced on failure too.
bool read_tagged_object(json::Parser& p, std::size_t& number, json::Value::Object& rest) {
    bool named = false;
    bool first = true;
    std::string key;
    for (;;) {
        bool has_next = false;
        if (!p.next_key(first, has_next, key)) return false;
        if (!has_next) break;
        if (key == tag) {
            // Refused at the second key, before its value is read, even when both would name the
            // same command.
            if (named) return p.fail_data(fmt::format("duplicate field `{}`", tag));
            if (!p.expect_colon()) return false;
            p.push_key(key);
            const bool ok = read_name(p, number);
            p.pop_path();
            if (!ok) return false;
            named = true;
            continue;
        }
        if (!p.expect_colon()) return false;
        p.push_key(key);
        // A repeated key other than the tag is kept twice here; what becomes of it is up to the
        // command's codec.
        json::Value::Member& member = rest.emplace_back(key, json::Value());
        const bool ok = json::read_value(p, member.second);
        p.pop_path();
        if (!ok) return false;
    }
    // Can be decided only once the members have run out, because the tag may be the last of them.
    if (!named) return p.fail_data(fmt::format("missing field `{}`", tag));
    return true;
}

// The array form: the name comes first and the remaining elements are the command's values by
// position, so an empty array lacks its name.
bool read_tagged_array(json::Parser& p, std::size_t& number, json::Value::Array& rest) {
    bool first = true;
    bool has_next = false;
    if (!p.next_element(first, has_next)) return false;
    if (!has_next) return p.fail_data(fmt::format("missing field `{}`", tag));
    p.push_index(0);
    bool ok = read_name(p, number);
    p.pop_path();
    while (ok) {
        // A failed next_element leaves the loop with `ok` false, the end of the array with `ok`
        // true.
        if (!(ok = p.next_element(first, has_next)) || !has_next) break;
        // The name holds index 0, so with `rest` still empty the next element is reported as index
        // 1.
        p.push_index(rest.size() + 1);
        ok = json::read_value(p, rest.emplace_back());
        p.pop_path();
    }
    return ok;
}

// The first step: the name and the buffered rest, with the positions of the text reader.
bool read_name_and_rest(json::Parser& p, std::size_t& number, CommandRest& rest) {
    const int c = p.peek_after_whitespace();
    if (c < 0) return p.fail_at_peek(json::SyntaxCode::eof_while_parsing_value);
    if (c != '{' && c != '[') return p.fail_invalid_type("internally tagged enum ZoneCommand");
    if (!p.enter_container()) return false;
    p.eat();
    bool ok = false;
    if (c == '{') {
        json::Value::Object members;
        ok = read_tagged_object(p, number, members);
        if (ok) {
            ok = p.end_object();
        } else {
            p.settle_object_after_failure();
        }
        rest.value = json::Value(std::move(members));
    } else {
        json::Value::Array elements;
        ok = read_tagged_array(p, number, elements);
        if (ok) {
            ok = p.end_array();
        } else {
            p.settle_array_after_failure();
        }
        rest.value = json::Value(std::move(elements));
    }
    // Reached on success and failure alike, to pair with enter_container above. Only a refused
    // enter_container returns earlier.
    p.leave_container();
    if (!ok) p.place_failure();
    return ok;
}

// ----- the message reader

std::expected<std::size_t, json::ReadError> name_in_message(const json::Value& name) {
    // Unlike read_name, a parsed message may also give the command by its index: 0 is the first
    // name, and command_count is the first value out of range. Numbers of another kind end in the
    // type error below.
    if (const std::string* text = name.as_string()) {
        std::size_t number = 0;
        if (find_command(*text, number)) return number;
        return std::unexpected(plain_error(unknown_command_message(*text)));
    }
    const json::Number* value = name.as_number();
    if (value != nullptr && value->kind == json::Number::Kind::unsigned_integer) {
        if (value->unsigned_value < command_count) return value->unsigned_value;
        return std::unexpected(plain_error(json::invalid_value_message(
            name.describe(), fmt::format("variant index 0 <= i < {}", command_count))));
    }
    return std::unexpected(
        plain_error(json::invalid_type_message(name.describe(), "variant identifier")));
}

}  // namespace

// Expects a number below command_count, as both name readers deliver. Errors from here carry a
// message without a position.
std::expected<ZoneCommand, json::ReadError> read_zone_command_rest(std::size_t number,
                                                                   const CommandRest& rest) {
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
    if (!read_name_and_rest(p, number, rest)) return std::unexpected(p.take_error());
    auto command = read_zone_command_rest(number, rest);
    if (!command) return command;
    // Asked last, so an error in the command's own fields is reported ahead of one found by
    // finish().
    if (!p.finish()) return std::unexpected(p.take_error());
    return command;
}

std::expected<ZoneCommand, json::ReadError> read_zone_command(
    std::span<const json::Value::Member> members) {
    // Optional, because 0 is a valid command number and could not stand for "not seen yet".
    std::optional<std::size_t> number;
    json::Value::Object rest;
    for (const auto& [key, value] : members) {
        if (key != tag) {
            rest.emplace_back(key, value);
            continue;
        }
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
