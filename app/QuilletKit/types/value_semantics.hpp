#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/QuilletKit/types/enumeration.hpp"
#include "app/QuilletKit/types/hasher.hpp"
#include "app/QuilletKit/types/json_value.hpp"

// Equality and hashing of record fields, as every record compares and hashes:
// texts by canonical equivalence (and hashed in NFC), doubles by value (NaN equals nothing,
// -0.0 equals 0.0 and hashes like it), optionals as a marker 0 when unset or 1 and the value,
// lists by their count and then element by element, enumerations by case (hashed as raw text).
// Records add their own `operator==` and `hash_append` beside these.
namespace quillet::kit {

bool field_equal(const std::string& a, const std::string& b);
template <class T>
bool field_equal(const std::optional<T>& a, const std::optional<T>& b);
template <class T>
bool field_equal(const std::vector<T>& a, const std::vector<T>& b);
template <class T>
bool field_equal(const std::map<std::string, T>& a, const std::map<std::string, T>& b);
template <class T>
bool field_equal(const T& a, const T& b) {
    return a == b;
}

template <class T>
bool field_equal(const std::optional<T>& a, const std::optional<T>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || field_equal(*a, *b);
}

template <class T>
bool field_equal(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!field_equal(a[i], b[i])) return false;
    }
    return true;
}

template <class T>
bool field_equal(const std::map<std::string, T>& a, const std::map<std::string, T>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || !field_equal(i->second, j->second)) return false;
    }
    return true;
}

void hash_append(Hasher& hasher, const std::string& text);
void hash_append(Hasher& hasher, std::string_view text);
void hash_append(Hasher& hasher, std::int64_t value);
void hash_append(Hasher& hasher, std::int32_t value);
void hash_append(Hasher& hasher, bool value);
void hash_append(Hasher& hasher, double value);
void hash_append(Hasher& hasher, const JsonValue& value);

template <StringEnumeration E>
void hash_append(Hasher& hasher, E value) {
    hash_append(hasher, rawValue(value));
}

template <class T>
void hash_append(Hasher& hasher, const std::optional<T>& value) {
    hasher.combine_word(value.has_value() ? 1 : 0);
    if (value) hash_append(hasher, *value);
}

template <class T>
void hash_append(Hasher& hasher, const std::vector<T>& values) {
    hasher.combine_word(values.size());
    for (const T& value : values)
        hash_append(hasher, value);
}

template <class T>
void hash_append(Hasher& hasher, const std::map<std::string, T>& values) {
    hasher.combine_word(values.size());
    for (const auto& [key, value] : values) {
        hasher.combine_bytes(key);
        hash_append(hasher, value);
    }
}

// A one-of: the position of the held alternative, then its fields.
template <class... Ts>
void hash_append(Hasher& hasher, const std::variant<Ts...>& value) {
    hasher.combine_word(value.index());
    std::visit([&](const auto& held) { hash_append(hasher, held); }, value);
}

template <class T>
std::size_t hash_value(const T& value) {
    Hasher hasher;
    hash_append(hasher, value);
    return hasher.finish();
}

}  // namespace quillet::kit
