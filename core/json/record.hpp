#pragma once

// Declaring a record once gives its JSON writer, its strict reader and its component schema.
// The writer and the reader are here; the schema builder is core/json/schema.hpp, which only the
// API document and the schema tests include (it brings in nlohmann).
//
//   struct NewPlaylist { std::string name; std::vector<std::int64_t> trackIds; };
//   template <> struct quillet::json::Record<NewPlaylist> {
//       static constexpr std::string_view name = "NewPlaylist";
//       static constexpr std::string_view description = "";
//       static constexpr auto fields = std::tuple{
//           field("name", &NewPlaylist::name),
//           field("trackIds", &NewPlaylist::trackIds, {.defaulted = true}),
//       };
//   };
//
// Reading rules: keys match exactly; unknown keys are skipped; a repeated key fails when it is
// met; a std::optional member reads null and absence as no value; a `defaulted` member keeps the
// value the record was constructed with when its key is absent, but fails on null; every other
// member is required. A record may also be given as an array of its values in field order
// (trailing defaulted members may be left out).
//
// Enums are declared the same way with `Enum<T>` and a `values` array of (value, text) pairs.
// A type that needs its own form specialises `Codec<T>` with `write`, `read` and `expected`.

#include <array>
#include <concepts>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/json/parser.hpp"
#include "core/json/value.hpp"
#include "core/json/writer.hpp"
#include "core/text/wire_texts.hpp"

namespace quillet::json {

struct FieldOptions {
    std::string_view description = {};
    // Absent keeps the constructed value (an empty list, false, ...); null still fails.
    bool defaulted = false;
};

template <class Owner, class Member>
struct Field {
    using owner_type = Owner;
    using member_type = Member;
    std::string_view key;
    Member Owner::*member;
    FieldOptions options;
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member,
                                     FieldOptions options = {}) {
    return {key, member, options};
}

template <class T>
struct Record;
template <class T>
struct Enum;
template <class T>
struct Codec;

template <class T>
concept DeclaredRecord = requires {
    Record<T>::fields;
};
template <class T>
concept DeclaredEnum = requires {
    Enum<T>::values;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// ----- scalars

template <>
struct Codec<std::string> {
    static void write(Writer& w, const std::string& v) { w.string(v); }
    static bool read(Parser& p, std::string& v) { return p.read_string(v); }
    static constexpr std::string_view expected = "a string";
};
template <>
struct Codec<bool> {
    static void write(Writer& w, bool v) { w.boolean(v); }
    static bool read(Parser& p, bool& v) { return p.read_bool(v); }
    static constexpr std::string_view expected = "a boolean";
};
template <>
struct Codec<std::int64_t> {
    static void write(Writer& w, std::int64_t v) { w.integer(v); }
    static bool read(Parser& p, std::int64_t& v) { return p.read_i64(v); }
    static constexpr std::string_view expected = text::wire_i64;
};
template <>
struct Codec<std::uint64_t> {
    static void write(Writer& w, std::uint64_t v) { w.unsigned_integer(v); }
    static bool read(Parser& p, std::uint64_t& v) { return p.read_u64(v); }
    static constexpr std::string_view expected = text::wire_u64;
};
template <>
struct Codec<std::uint32_t> {
    static void write(Writer& w, std::uint32_t v) { w.unsigned_integer(v); }
    static bool read(Parser& p, std::uint32_t& v) { return p.read_u32(v); }
    static constexpr std::string_view expected = text::wire_u32;
};
template <>
struct Codec<double> {
    static void write(Writer& w, double v) { w.number(v); }
    static bool read(Parser& p, double& v) { return p.read_f64(v); }
    static constexpr std::string_view expected = text::wire_f64;
};
template <>
struct Codec<Value> {
    static void write(Writer& w, const Value& v) { write_value(w, v); }
    // A free-form value is kept with its object keys in sorted order.
    static bool read(Parser& p, Value& v) {
        if (!read_value(p, v)) return false;
        v = v.sorted();
        return true;
    }
};

// ----- containers

template <class T>
struct Codec<std::optional<T>> {
    static void write(Writer& w, const std::optional<T>& v) {
        if (v) {
            Codec<T>::write(w, *v);
        } else {
            w.null();
        }
    }
    static bool read(Parser& p, std::optional<T>& v) {
        bool was_null = false;
        if (!p.read_null_if_present(was_null)) return false;
        if (was_null) {
            v.reset();
            return true;
        }
        return Codec<T>::read(p, v.emplace());
    }
};

template <class T>
struct Codec<std::vector<T>> {
    static void write(Writer& w, const std::vector<T>& v) {
        w.begin_array();
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) w.comma();
            Codec<T>::write(w, v[i]);
        }
        w.end_array();
    }
    static bool read(Parser& p, std::vector<T>& v) {
        const int c = p.peek_after_whitespace();
        if (c < 0) return p.fail_at_peek(SyntaxCode::eof_while_parsing_value);
        if (c != '[') return p.fail_invalid_type(expected);
        if (!p.enter_container()) return false;
        p.eat();
        v.clear();
        bool first = true;
        bool ok = true;
        for (;;) {
            bool has_next = false;
            if (!(ok = p.next_element(first, has_next)) || !has_next) break;
            p.push_index(v.size());
            ok = Codec<T>::read(p, v.emplace_back());
            p.pop_path();
            if (!ok) break;
        }
        ok = ok && p.end_array();
        p.leave_container();
        return ok;
    }
    static constexpr std::string_view expected = "a sequence";
};

// ----- records

namespace detail {

template <class T>
constexpr std::size_t field_count =
    std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;

template <class T, class F>
constexpr void for_each_field(F&& f) {
    std::apply([&](const auto&... each) { (f(each), ...); }, Record<T>::fields);
}

// Calls f(field) for the field at a run-time index.
template <class T, class F>
bool visit_field(std::size_t index, F&& f) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool result = false;
        static_cast<void>(
            ((index == I && ((result = f(std::get<I>(Record<T>::fields))), true)) || ...));
        return result;
    }
    (std::make_index_sequence<field_count<T>>());
}

template <class T>
std::size_t find_field(std::string_view key) {
    std::size_t found = field_count<T>;
    std::size_t i = 0;
    for_each_field<T>([&](const auto& f) {
        if (found == field_count<T> && f.key == key) found = i;
        ++i;
    });
    return found;
}

// What a record's reader names as expected: "struct NewPlaylist", unless the declaration gives
// its own text (`static constexpr std::string_view expecting = ...`).
template <class T>
std::string expecting_text() {
    if constexpr (requires { Record<T>::expecting; }) {
        return std::string(Record<T>::expecting);
    } else {
        return fmt::format("struct {}", Record<T>::name);
    }
}

// "invalid length 1, expected struct AddTracks with 2 elements"
template <class T>
std::string short_array_message(std::size_t found) {
    constexpr std::size_t count = field_count<T>;
    return fmt::format("invalid length {}, expected {} with {} element{}", found,
                       expecting_text<T>(), count, count == 1 ? "" : "s");
}

template <class Member>
constexpr bool is_optional_member = IsOptional<Member>::value;

template <class T>
bool read_entries(Parser& p, T& out) {
    constexpr std::size_t count = field_count<T>;
    std::array<bool, count> seen{};
    std::string key;
    bool first = true;
    for (;;) {
        bool has_next = false;
        if (!p.next_key(first, has_next, key)) return false;
        if (!has_next) break;
        const std::size_t index = find_field<T>(key);
        if (index < count && seen[index])
            return p.fail_data(fmt::format("duplicate field `{}`", key));
        if (!p.expect_colon()) return false;
        p.push_key(key);
        const bool ok =
            index < count
                ? visit_field<T>(index,
                                 [&](const auto& f) {
                                     using M =
                                         typename std::remove_cvref_t<decltype(f)>::member_type;
                                     return Codec<M>::read(p, out.*(f.member));
                                 })
                : p.skip_value();
        p.pop_path();
        if (!ok) return false;
        if (index < count) seen[index] = true;
    }
    bool ok = true;
    std::size_t i = 0;
    for_each_field<T>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        if (ok && !seen[i] && !is_optional_member<M> && !f.options.defaulted) {
            ok = p.fail_data(fmt::format("missing field `{}`", f.key));
        }
        ++i;
    });
    return ok;
}

template <class T>
bool read_elements(Parser& p, T& out) {
    bool first = true;
    bool ok = true;
    std::size_t i = 0;
    for_each_field<T>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        if (!ok) return;
        bool has_next = false;
        if (!(ok = p.next_element(first, has_next))) return;
        if (!has_next) {
            if (!f.options.defaulted) ok = p.fail_data(short_array_message<T>(i));
        } else {
            p.push_index(i);
            ok = Codec<M>::read(p, out.*(f.member));
            p.pop_path();
        }
        ++i;
    });
    return ok;
}

}  // namespace detail

template <DeclaredRecord T>
struct Codec<T> {
    static void write(Writer& w, const T& v) {
        w.begin_object();
        bool first = true;
        detail::for_each_field<T>([&](const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::member_type;
            if (!first) w.comma();
            first = false;
            w.key(f.key);
            Codec<M>::write(w, v.*(f.member));
        });
        w.end_object();
    }

    static bool read(Parser& p, T& v) {
        const int c = p.peek_after_whitespace();
        if (c < 0) return p.fail_at_peek(SyntaxCode::eof_while_parsing_value);
        if (c != '{' && c != '[') return p.fail_invalid_type(detail::expecting_text<T>());
        if (!p.enter_container()) return false;
        p.eat();
        bool ok = false;
        if (c == '{') {
            ok = detail::read_entries(p, v);
            if (ok) {
                ok = p.end_object();
            } else {
                p.settle_object_after_failure();
            }
        } else {
            ok = detail::read_elements(p, v);
            if (ok) {
                ok = p.end_array();
            } else {
                p.settle_array_after_failure();
            }
        }
        p.leave_container();
        // A failure of the record as a whole is placed where reading it stopped.
        if (!ok) p.place_failure();
        return ok;
    }
};

// ----- enums

template <DeclaredEnum T>
struct Codec<T> {
    static std::string_view text(T value) {
        for (const auto& [each, name] : Enum<T>::values) {
            if (each == value) return name;
        }
        return {};
    }

    static void write(Writer& w, T v) { w.string(text(v)); }

    // A bare string, or an object holding the text as its one key with null as its value.
    static bool read(Parser& p, T& v) {
        const int c = p.peek_after_whitespace();
        if (c < 0) return p.fail_at_peek(SyntaxCode::eof_while_parsing_value);
        if (c == '"') return read_variant(p, v);
        if (c != '{') return p.fail_at_peek(SyntaxCode::expected_some_value);
        if (!p.enter_container()) return false;
        p.eat();
        const int key = p.peek_after_whitespace();
        if (key < 0) return p.fail_at_peek(SyntaxCode::eof_while_parsing_value);
        if (key != '"') return p.fail_invalid_type("variant identifier");
        bool was_null = false;
        if (!read_variant(p, v) || !p.expect_colon()) return false;
        if (p.peek_after_whitespace() != 'n') {
            if (p.peek() < 0) return p.fail_at_peek(SyntaxCode::eof_while_parsing_value);
            return p.fail_invalid_type("unit");
        }
        if (!p.read_null_if_present(was_null)) return false;
        p.leave_container();
        const int end = p.peek_after_whitespace();
        if (end == '}') {
            p.eat();
            return true;
        }
        return p.fail_here(end < 0 ? SyntaxCode::eof_while_parsing_object
                                   : SyntaxCode::expected_some_value);
    }

    // Reads the quoted text of a variant (the parser is at its opening quote).
    static bool read_variant(Parser& p, T& v) {
        p.eat();
        std::string name;
        if (!p.parse_string_body(name)) return false;
        if (from_text(name, v)) return true;
        p.fail_data(unknown_variant_message(name, names()));
        p.place_failure();
        return false;
    }

    static bool from_text(std::string_view name, T& v) {
        for (const auto& [each, text] : Enum<T>::values) {
            if (text == name) {
                v = each;
                return true;
            }
        }
        return false;
    }

    static constexpr auto names() {
        std::array<std::string_view, std::size(Enum<T>::values)> out{};
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = Enum<T>::values[i].second;
        return out;
    }
};

// ----- entry points

template <class T>
void write(Writer& w, const T& value) {
    Codec<T>::write(w, value);
}

// Appends the JSON form of `value` to `out`.
template <class T>
void append_json(std::string& out, const T& value) {
    Writer w(out);
    Codec<T>::write(w, value);
}

template <class T>
std::string to_json(const T& value) {
    std::string out;
    append_json(out, value);
    return out;
}

// Reads a whole text as one `T`: the strict request-body reader.
template <class T>
std::expected<T, ReadError> read(std::string_view text) {
    Parser p(text);
    T value{};
    if (!Codec<T>::read(p, value) || !p.finish()) return std::unexpected(p.take_error());
    return value;
}

}  // namespace quillet::json
