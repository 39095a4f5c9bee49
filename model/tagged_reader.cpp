/*
 * Splits a tagged JSON value into the number of its name and a buffered remainder. read_tagged
 * looks at the first character and hands the parser to the object or the array helper; both take
 * the name through read_name, which turns it into an index with find_name. The caller then picks
 * the type by that number and decodes the remainder. Every step reports failure by returning false
 * with the error held in the parser, so each result must be checked before going on.
 */
#include "model/tagged_reader.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

namespace quillet::model {

namespace {

// Reads the name at the parser's position: a JSON string naming one of the kinds.
bool read_name(json::Parser& p, const TaggedForm& form, std::size_t& number) {
    const int c = p.peek_after_whitespace();
    if (c < 0) return p.fail_at_peek(json::SyntaxCode::eof_while_parsing_value);
    if (c != '"') return p.fail_invalid_type("variant identifier");
    p.eat();
    std::string name;
    if (!p.parse_string_body(name)) return false;
    if (find_name(form.names, name, number)) return true;
    p.fail_data(json::unknown_variant_message(name, form.names.data(), form.names.size()));
    // Placed at once, while the parser still stands right behind the name.
    p.place_failure();
    return false;
}

bool read_tagged_object(json::Parser& p, const TaggedForm& form, std::size_t& number,
                        json::Value::Object& rest) {
    bool named = false;
    bool first = true;
    std::string key;
    for (;;) {
        bool has_next = false;
        if (!p.next_key(first, has_next, key)) return false;
        if (!has_next) break;
        // The tag may come at any position among the keys, so the loop runs on to the end of the
        // object even after finding it. A second tag is refused, even one with the same name.
        if (key == form.tag) {
            if (named) return p.fail_data(fmt::format("duplicate field `{}`", form.tag));
            if (!p.expect_colon()) return false;
            p.push_key(key);
            const bool ok = read_name(p, form, number);
            p.pop_path();
            if (!ok) return false;
            named = true;
            continue;
        }
        if (!p.expect_colon()) return false;
        p.push_key(key);
        // Members are appended without a check for repeated keys, so duplicates other than the tag
        // reach the caller. The reference stays valid during the read because nothing else is
        // appended before the next turn.
        json::Value::Member& member = rest.emplace_back(key, json::Value());
        const bool ok = json::read_value(p, member.second);
        p.pop_path();
        if (!ok) return false;
    }
    if (!named) return p.fail_data(fmt::format("missing field `{}`", form.tag));
    return true;
}

bool read_tagged_array(json::Parser& p, const TaggedForm& form, std::size_t& number,
                       json::Value::Array& rest) {
    bool first = true;
    bool has_next = false;
    if (!p.next_element(first, has_next)) return false;
    if (!has_next) return p.fail_data(fmt::format("missing field `{}`", form.tag));
    p.push_index(0);
    bool ok = read_name(p, form, number);
    p.pop_path();
    while (ok) {
        if (!(ok = p.next_element(first, has_next)) || !has_next) break;
        // The name took index 0 and is not in `rest`, so the first further element, read while
        // `rest` is empty, is reported as index 1.
        p.push_index(rest.size() + 1);
        ok = json::read_value(p, rest.emplace_back());
        p.pop_path();
    }
    return ok;
}

}  // namespace

bool find_name(std::span<const std::string_view> names, std::string_view name,
               std::size_t& number) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            // Written only on a match; after false the caller's number is unchanged.
            number = i;
            return true;
        }
    }
    return false;
}

bool read_tagged(json::Parser& p, const TaggedForm& form, std::size_t& number, json::Value& rest) {
    const int c = p.peek_after_whitespace();
    if (c < 0) return p.fail_at_peek(json::SyntaxCode::eof_while_parsing_value);
    if (c != '{' && c != '[') return p.fail_invalid_type(form.expecting);
    if (!p.enter_container()) return false;
    p.eat();
    bool ok = false;
    if (c == '{') {
        json::Value::Object members;
        ok = read_tagged_object(p, form, number, members);
        if (ok) {
            ok = p.end_object();
        } else {
            p.settle_object_after_failure();
        }
        // Assigned on failure too, so `rest` may hold a partial object when the result is false.
        rest = json::Value(std::move(members));
    } else {
        json::Value::Array elements;
        ok = read_tagged_array(p, form, number, elements);
        if (ok) {
            ok = p.end_array();
        } else {
            p.settle_array_after_failure();
        }
        rest = json::Value(std::move(elements));
    }
    p.leave_container();
    if (!ok) p.place_failure();
    return ok;
}

}  // namespace quillet::model
