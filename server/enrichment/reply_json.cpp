/*
 * Gives null-tolerant access to JSON values: member and at walk to a value and return a pointer or
 * null, and the functions ending in _of turn that pointer into a typed result or nothing. Because
 * null is accepted at each step, calls can be nested without checks in between. The returned
 * pointers lead into the document passed in, so they must not outlive it.
 */
#include "server/enrichment/reply_json.hpp"

#include <limits>

namespace quillet::enrichment {

const Json* member(const Json* value, std::string_view key) {
    if (!value || !value->is_object()) return nullptr;
    const auto it = value->find(key);
    return it == value->end() ? nullptr : &*it;
}

const Json* member(const Json& value, std::string_view key) {
    return member(&value, key);
}

const Json* at(const Json& value, std::initializer_list<std::string_view> keys) {
    const Json* current = &value;
    for (const auto key : keys) {
        current = member(current, key);
        if (!current) return nullptr;
    }
    return current;
}

std::optional<std::string> text_of(const Json* value) {
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integer_of(const Json* value) {
    if (!value) return std::nullopt;
    // is_number_integer is also true for unsigned values, so these are handled first; a number
    // above the signed maximum would otherwise come out wrong instead of as none.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

std::optional<double> number_of(const Json* value) {
    if (!value || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

const Json::array_t* array_of(const Json* value) {
    if (!value || !value->is_array()) return nullptr;
    return value->get_ptr<const Json::array_t*>();
}

}  // namespace quillet::enrichment
