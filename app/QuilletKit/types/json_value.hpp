#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/QuilletKit/types/decode_error.hpp"

namespace quillet::kit {

// One JSON value of any kind, held by content: the free-form values of the records (a zone's
// signal path) and the tree that every reply is decoded from.
//
// Canonical form, so that equal JSON compares equal: a number with an exact integer value in
// the 64-bit range is held as an integer (1.0 and 1 are the same value; -0.0 is 0), any other
// number as a double; an object holds its members in byte order of their keys, a repeated key
// keeping its last value. Texts compare by canonical equivalence (NFC), keys exactly.
class JsonValue {
  public:
    using Array = std::vector<JsonValue>;
    using Member = std::pair<std::string, JsonValue>;
    using Object = std::vector<Member>;  // sorted by key, keys unique

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : data_(value) {}
    JsonValue(std::int64_t value) : data_(value) {}
    JsonValue(int value) : data_(std::int64_t{value}) {}
    JsonValue(double value);
    JsonValue(std::string value) : data_(std::move(value)) {}
    JsonValue(std::string_view value) : data_(std::string(value)) {}
    JsonValue(const char* value) : data_(std::string(value)) {}
    JsonValue(Array value) : data_(std::move(value)) {}
    // Sorts the members by key; of a repeated key the last one stays.
    JsonValue(Object members);

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const std::int64_t* as_integer() const { return std::get_if<std::int64_t>(&data_); }
    const double* as_double() const { return std::get_if<double>(&data_); }
    bool is_number() const { return as_integer() != nullptr || as_double() != nullptr; }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }

    // The member with exactly this key, or nullptr (also when this is no object).
    const JsonValue* find(std::string_view key) const;

    // "null", "a boolean", "a number", "a string", "an array", "an object".
    std::string_view kind_name() const;

    friend bool operator==(const JsonValue& a, const JsonValue& b);

    template <class Visitor>
    decltype(auto) visit(Visitor&& visitor) const {
        return std::visit(std::forward<Visitor>(visitor), data_);
    }

  private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object> data_;
};

// Reads one whole JSON text with the strict reader of core/json, which the server's own
// records use too: it refuses what is not JSON (trailing commas, bad escapes, invalid UTF-8)
// and keeps every integer exact, so that a number out of an integer field's range is seen as
// such. Malformed JSON, a value that does not end the text, or nesting deeper than 128 fails as
// data corrupted with an empty path.
std::expected<JsonValue, DecodeError> parse_json(std::string_view text);

// Compact JSON text: members in key order, numbers in their shortest exact form, no locale.
// A double that is not finite (which no JSON text holds) is written as null.
std::string to_json_text(const JsonValue& value);

}  // namespace quillet::kit
