#pragma once

// Reading declared records, enums and scalars from a buffered `Value`: for messages that are
// read whole before their kind is known (a WebSocket message, the rest of a tagged command).
//
// The rules are those of the text reader, with the differences that buffering brings: failures
// carry no path and no position; an array form with too many elements fails with "invalid
// length {n}, expected {m} elements in sequence" instead of "trailing characters"; an enum is
// a string, or a one-key object whose key names the value and whose value is null or empty.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/json/read_error.hpp"
#include "core/json/record.hpp"
#include "core/json/value.hpp"

namespace quillet::json {

// `read(value, out, error)` returns false with the message in `error`.
template <class T>
struct ValueCodec;

bool read_string_value(const Value& value, std::string& out, std::string& error);
bool read_bool_value(const Value& value, bool& out, std::string& error);
bool read_i64_value(const Value& value, std::int64_t& out, std::string& error);
bool read_u64_value(const Value& value, std::uint64_t& out, std::string& error);
bool read_u32_value(const Value& value, std::uint32_t& out, std::string& error);
bool read_f64_value(const Value& value, double& out, std::string& error);

// The enum table: which value a string or a one-key object names, as an index into `names`.
bool read_variant_value(const Value& value, const std::string_view* names, std::size_t count,
                        std::size_t& index, std::string& error);

// "invalid length 3, expected 2 elements in sequence"
std::string long_array_message(std::size_t found, std::size_t count);

template <>
struct ValueCodec<std::string> {
    static bool read(const Value& v, std::string& out, std::string& error) {
        return read_string_value(v, out, error);
    }
};
template <>
struct ValueCodec<bool> {
    static bool read(const Value& v, bool& out, std::string& error) {
        return read_bool_value(v, out, error);
    }
};
template <>
struct ValueCodec<std::int64_t> {
    static bool read(const Value& v, std::int64_t& out, std::string& error) {
        return read_i64_value(v, out, error);
    }
};
template <>
struct ValueCodec<std::uint64_t> {
    static bool read(const Value& v, std::uint64_t& out, std::string& error) {
        return read_u64_value(v, out, error);
    }
};
template <>
struct ValueCodec<std::uint32_t> {
    static bool read(const Value& v, std::uint32_t& out, std::string& error) {
        return read_u32_value(v, out, error);
    }
};
template <>
struct ValueCodec<double> {
    static bool read(const Value& v, double& out, std::string& error) {
        return read_f64_value(v, out, error);
    }
};
// A free-form value is kept with its object keys in sorted order, as the text reader keeps it.
template <>
struct ValueCodec<Value> {
    static bool read(const Value& v, Value& out, std::string&) {
        out = v.sorted();
        return true;
    }
};

template <class T>
struct ValueCodec<std::optional<T>> {
    static bool read(const Value& v, std::optional<T>& out, std::string& error) {
        if (v.is_null()) {
            out.reset();
            return true;
        }
        return ValueCodec<T>::read(v, out.emplace(), error);
    }
};

template <class T>
struct ValueCodec<std::vector<T>> {
    static bool read(const Value& v, std::vector<T>& out, std::string& error) {
        const Value::Array* array = v.as_array();
        if (array == nullptr) {
            error = invalid_type_message(v.describe(), Codec<std::vector<T>>::expected);
            return false;
        }
        out.clear();
        out.reserve(array->size());
        for (const Value& element : *array) {
            if (!ValueCodec<T>::read(element, out.emplace_back(), error)) return false;
        }
        return true;
    }
};

namespace detail {

template <class T>
bool read_members(const Value::Object& members, T& out, std::string& error) {
    constexpr std::size_t count = field_count<T>;
    std::array<bool, count> seen{};
    for (const auto& [key, value] : members) {
        const std::size_t index = find_field<T>(key);
        if (index == count) continue;
        if (seen[index]) {
            error = fmt::format("duplicate field `{}`", key);
            return false;
        }
        const bool ok = visit_field<T>(index, [&](const auto& f) {
            using M = typename std::remove_cvref_t<decltype(f)>::member_type;
            return ValueCodec<M>::read(value, out.*(f.member), error);
        });
        if (!ok) return false;
        seen[index] = true;
    }
    bool ok = true;
    std::size_t i = 0;
    for_each_field<T>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        if (ok && !seen[i] && !is_optional_member<M> && !f.options.defaulted) {
            error = fmt::format("missing field `{}`", f.key);
            ok = false;
        }
        ++i;
    });
    return ok;
}

template <class T>
bool read_positional(const Value::Array& elements, T& out, std::string& error) {
    constexpr std::size_t count = field_count<T>;
    bool ok = true;
    std::size_t i = 0;
    for_each_field<T>([&](const auto& f) {
        using M = typename std::remove_cvref_t<decltype(f)>::member_type;
        if (!ok) return;
        if (i < elements.size()) {
            ok = ValueCodec<M>::read(elements[i], out.*(f.member), error);
        } else if (!f.options.defaulted) {
            error = short_array_message<T>(i);
            ok = false;
        }
        ++i;
    });
    if (ok && elements.size() > count) {
        error = long_array_message(elements.size(), count);
        ok = false;
    }
    return ok;
}

}  // namespace detail

template <DeclaredRecord T>
struct ValueCodec<T> {
    static bool read(const Value& v, T& out, std::string& error) {
        if (const Value::Object* members = v.as_object())
            return detail::read_members(*members, out, error);
        if (const Value::Array* elements = v.as_array())
            return detail::read_positional(*elements, out, error);
        error = invalid_type_message(v.describe(), detail::expecting_text<T>());
        return false;
    }
};

template <DeclaredEnum T>
struct ValueCodec<T> {
    static bool read(const Value& v, T& out, std::string& error) {
        static constexpr auto names = Codec<T>::names();
        std::size_t index = 0;
        if (!read_variant_value(v, names.data(), names.size(), index, error)) return false;
        out = Enum<T>::values[index].first;
        return true;
    }
};

// Reads a `T` from a buffered value; the error has no path and no position.
template <class T>
std::expected<T, ReadError> from_value(const Value& value) {
    T out{};
    std::string error;
    if (!ValueCodec<T>::read(value, out, error)) {
        ReadError failure;
        failure.message = std::move(error);
        return std::unexpected(std::move(failure));
    }
    return out;
}

}  // namespace quillet::json
