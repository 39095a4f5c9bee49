#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/json/parser.hpp"
#include "core/json/read_error.hpp"

namespace quillet::json {

class Writer;

// A buffered JSON value, for the places that cannot read straight into a record: free-form
// values kept as they came, and messages whose kind is known only after all keys were seen.
// Object members keep their text order and repeated keys; `sorted()` gives the canonical form.
class Value {
  public:
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : data_(value) {}
    Value(Number value) : data_(value) {}
    Value(std::int64_t value);
    Value(double value);
    Value(std::string value) : data_(std::move(value)) {}
    Value(const char* value) : data_(std::string(value)) {}
    Value(Array value) : data_(std::move(value)) {}
    Value(Object value) : data_(std::move(value)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(data_); }
    const bool* as_bool() const { return std::get_if<bool>(&data_); }
    const Number* as_number() const { return std::get_if<Number>(&data_); }
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }

    // The member of an object with this key (the last one when repeated), or null.
    const Value* find(std::string_view key) const;

    // Objects with their keys in byte order, a repeated key keeping its last value; recursive.
    Value sorted() const;

    // Structural equality; numbers compare by kind and value.
    friend bool operator==(const Value& a, const Value& b);

    // What messages call this value when it is not what was expected.
    Unexpected describe() const;

  private:
    std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

// Reads one value of any kind at the parser's position.
bool read_value(Parser& parser, Value& out);
// Reads a whole text holding one value; its failures carry no path.
std::expected<Value, ReadError> parse_value(std::string_view text);

void write_value(Writer& writer, const Value& value);
std::string to_string(const Value& value);

}  // namespace quillet::json
