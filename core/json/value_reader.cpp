/*
 * Turns one buffered `Value` into a plain scalar or an enum index, as the last step of the
 * `ValueCodec` templates. Each reader asks the value for the alternative it needs, then either
 * fills its output and returns true, or puts a message in `error` and returns false. The integer
 * widths share one template, and both enum forms share one name lookup, so their messages stay
 * alike. A failed scalar read leaves `out` as it was.
 */
#include "core/json/value_reader.hpp"
#include "core/text/wire_texts.hpp"

#include <limits>
#include <type_traits>

namespace quillet::json {

bool read_string_value(const Value& value, std::string& out, std::string& error) {
    if (const std::string* text = value.as_string()) {
        out = *text;
        return true;
    }
    error = invalid_type_message(value.describe(), "a string");
    return false;
}

bool read_bool_value(const Value& value, bool& out, std::string& error) {
    if (const bool* flag = value.as_bool()) {
        out = *flag;
        return true;
    }
    error = invalid_type_message(value.describe(), "a boolean");
    return false;
}

namespace {

// Integers as the text reader takes them: a float is the wrong type, a whole number outside
// the target's range the wrong value.
template <class Int>
bool read_integer_value(const Value& value, Int& out, std::string_view expected,
                        std::string& error) {
    const Number* number = value.as_number();
    // The stored kind decides, not the value, so 2.0 is refused for an integer just as 2.5 is.
    if (number == nullptr || number->kind == Number::Kind::floating) {
        error = invalid_type_message(value.describe(), expected);
        return false;
    }
    bool fits = false;
    if (number->kind == Number::Kind::unsigned_integer) {
        // Comparing as 64-bit unsigned loses nothing, since a maximum is never negative. For a
        // 32-bit target 4294967295 fits and 4294967296 does not.
        fits =
            number->unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max());
        if (fits) out = static_cast<Int>(number->unsigned_value);
    } else if constexpr (std::is_signed_v<Int>) {
        fits = number->signed_value >= std::numeric_limits<Int>::min();
        if (fits) out = static_cast<Int>(number->signed_value);
    }
    // A signed number read into an unsigned target skips both branches above and ends here, so -3
    // is an invalid value for u64, not an invalid type.
    if (!fits) error = invalid_value_message(value.describe(), expected);
    return fits;
}

}  // namespace

bool read_i64_value(const Value& value, std::int64_t& out, std::string& error) {
    return read_integer_value(value, out, text::wire_i64, error);
}

bool read_u64_value(const Value& value, std::uint64_t& out, std::string& error) {
    return read_integer_value(value, out, text::wire_u64, error);
}

bool read_u32_value(const Value& value, std::uint32_t& out, std::string& error) {
    return read_integer_value(value, out, text::wire_u32, error);
}

bool read_f64_value(const Value& value, double& out, std::string& error) {
    const Number* number = value.as_number();
    if (number == nullptr) {
        error = invalid_type_message(value.describe(), text::wire_f64);
        return false;
    }
    // Integers are accepted too, but above 2^53 they may round: 9007199254740993 becomes
    // 9007199254740992.
    switch (number->kind) {
        case Number::Kind::unsigned_integer:
            out = static_cast<double>(number->unsigned_value);
            break;
        case Number::Kind::signed_integer:
            out = static_cast<double>(number->signed_value);
            break;
        case Number::Kind::floating:
            out = number->float_value;
            break;
    }
    return true;
}

namespace {

bool find_variant(std::string_view text, const std::string_view* names, std::size_t count,
                  std::size_t& index, std::string& error) {
    for (std::size_t i = 0; i < count; ++i) {
        // Names match byte for byte, so case matters; `index` is set only on a match.
        if (names[i] == text) {
            index = i;
            return true;
        }
    }
    error = unknown_variant_message(text, names, count);
    return false;
}

}  // namespace

bool read_variant_value(const Value& value, const std::string_view* names, std::size_t count,
                        std::size_t& index, std::string& error) {
    if (const std::string* text = value.as_string()) {
        return find_variant(*text, names, count, index, error);
    }
    if (const Value::Object* object = value.as_object()) {
        // Repeated keys count as separate members, so an object naming the same variant twice is
        // refused here as well.
        if (object->size() != 1) {
            error = invalid_value_message(value.describe(), "map with a single key");
            return false;
        }
        const auto& [key, content] = object->front();
        // The key is checked before its content, so an unknown name is reported first. `index` is
        // already set if the content then fails; callers may use it only after true.
        if (!find_variant(key, names, count, index, error)) return false;
        const Value::Object* inner = content.as_object();
        // An empty array does not pass as empty content: `as_object()` gives null for it.
        if (content.is_null() || (inner != nullptr && inner->empty())) return true;
        error = invalid_type_message(content.describe(), "unit");
        return false;
    }
    error = invalid_type_message(value.describe(), "string or map");
    return false;
}

std::string long_array_message(std::size_t found, std::size_t count) {
    return fmt::format("invalid length {}, expected {} element{} in sequence", found, count,
                       count == 1 ? "" : "s");
}

}  // namespace quillet::json
