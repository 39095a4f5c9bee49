/*
 * Turns JSON text into a value tree, searches and compares that tree, and writes it back as text.
 * Parsing runs the core reader, then `from_tree` rebuilds the result recursively through the
 * `JsonValue` constructors, which is where numbers and objects take their canonical form. The
 * other operations rely on that form: `find` searches sorted keys, and `==` compares object
 * members position by position.
 */
#include "app/QuilletKit/types/json_value.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "app/QuilletKit/types/text_equivalence.hpp"
#include "core/json/value.hpp"

namespace quillet::kit {

namespace {

// 2^63: the first double above the int64 range.
constexpr double two_to_63 = 9223372036854775808.0;

JsonValue from_tree(const json::Value& value) {
    if (value.is_null()) return JsonValue();
    if (const bool* b = value.as_bool()) return JsonValue(*b);
    if (const json::Number* n = value.as_number()) {
        switch (n->kind) {
            case json::Number::Kind::unsigned_integer:
                if (n->unsigned_value <=
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return JsonValue(static_cast<std::int64_t>(n->unsigned_value));
                // From 2^63 up the number does not fit an int64. The double constructor finds it
                // out of range too and keeps it as a double, rounded to 53 significant bits.
                return JsonValue(static_cast<double>(n->unsigned_value));
            case json::Number::Kind::signed_integer:
                return JsonValue(n->signed_value);
            case json::Number::Kind::floating:
                return JsonValue(n->float_value);
        }
    }
    if (const std::string* s = value.as_string()) return JsonValue(*s);
    if (const json::Value::Array* array = value.as_array()) {
        JsonValue::Array out;
        out.reserve(array->size());
        for (const json::Value& element : *array)
            out.push_back(from_tree(element));
        return JsonValue(std::move(out));
    }
    JsonValue::Object members;
    if (const json::Value::Object* object = value.as_object()) {
        members.reserve(object->size());
        // Members go in as the reader lists them, repeated keys included; the constructor called
        // below uses that order to decide which one stays.
        for (const auto& [key, member] : *object)
            members.emplace_back(key, from_tree(member));
    }
    return JsonValue(std::move(members));
}

void write_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Plain char may be signed, and a UTF-8 byte such as 0xc3 would then be negative and pass
        // the control character test below. As an unsigned value it is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

template <class Number>
void write_number(std::string& out, Number number) {
    // Room for the longest int64 (20 characters) and the longest shortest-form double (24), so the
    // conversion fits.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void write(std::string& out, const JsonValue& value) {
    value.visit([&](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
            out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
            out += held ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            write_number(out, held);
        } else if constexpr (std::is_same_v<T, double>) {
            // `std::to_chars` would write "inf" or "nan" here, which are not JSON.
            if (std::isfinite(held))
                write_number(out, held);
            else
                out += "null";
        } else if constexpr (std::is_same_v<T, std::string>) {
            write_string(out, held);
        } else if constexpr (std::is_same_v<T, JsonValue::Array>) {
            out += '[';
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (i > 0) out += ',';
                write(out, held[i]);
            }
            out += ']';
        } else {
            out += '{';
            for (std::size_t i = 0; i < held.size(); ++i) {
                if (i > 0) out += ',';
                write_string(out, held[i].first);
                out += ':';
                write(out, held[i].second);
            }
            out += '}';
        }
    });
}

}  // namespace

// The range is half open because -2^63 is an int64 value while 2^63 is not, and casting the latter
// would be undefined. So 40.0 becomes the integer 40 and -0.0 becomes 0, while 1.5 stays a double.
JsonValue::JsonValue(double value) {
    if (std::isfinite(value) && std::trunc(value) == value && value >= -two_to_63 &&
        value < two_to_63)
        data_ = static_cast<std::int64_t>(value);
    else
        data_ = value;
}

JsonValue::JsonValue(Object members) {
    // The sort must be stable so that equal keys keep their incoming order: b:1, a:2, b:3 becomes
    // a:2, b:1, b:3, and the pass below skips b:1.
    std::stable_sort(members.begin(), members.end(),
                     [](const Member& a, const Member& b) { return a.first < b.first; });
    // Of equal keys the last one stays: keep the last of each run.
    Object unique;
    unique.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Looks ahead, at a member not yet moved from; comparing with the previous one would read
        // a key that may have been moved out.
        if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
        unique.push_back(std::move(members[i]));
    }
    data_ = std::move(unique);
}

// A binary search, correct only because the constructor left the keys sorted and unique. The
// returned pointer refers into this value, so it must not be used after the value is changed or
// destroyed.
const JsonValue* JsonValue::find(std::string_view key) const {
    const Object* object = as_object();
    if (object == nullptr) return nullptr;
    const auto it =
        std::lower_bound(object->begin(), object->end(), key,
                         [](const Member& member, std::string_view k) { return member.first < k; });
    if (it == object->end() || it->first != key) return nullptr;
    return &it->second;
}

std::string_view JsonValue::kind_name() const {
    // The cases are positions in the variant `data_`, so a change in the order of its alternatives
    // must be repeated here. Integers and doubles share one name.
    switch (data_.index()) {
        case 0:
            return "null";
        case 1:
            return "a boolean";
        case 2:
        case 3:
            return "a number";
        case 4:
            return "a string";
        case 5:
            return "an array";
        default:
            return "an object";
    }
}

bool operator==(const JsonValue& a, const JsonValue& b) {
    // Values of different alternatives are unequal at once; 1 and 1.0 still match because
    // construction made both of them integers.
    if (a.data_.index() != b.data_.index()) return false;
    // Texts with different bytes can be equal, such as é as one code point or as e with a
    // combining accent. Equal values may therefore write different JSON text.
    if (const std::string* text = a.as_string()) return canonically_equal(*text, *b.as_string());
    if (const JsonValue::Object* object = a.as_object()) {
        const JsonValue::Object& other = *b.as_object();
        if (object->size() != other.size()) return false;
        for (std::size_t i = 0; i < object->size(); ++i) {
            if ((*object)[i].first != other[i].first) return false;
            if (!((*object)[i].second == other[i].second)) return false;
        }
        return true;
    }
    // For arrays the variant's comparison comes back to this operator for the elements, so nested
    // texts follow the same rule. A NaN is unequal even to itself.
    return a.data_ == b.data_;
}

std::expected<JsonValue, DecodeError> parse_json(std::string_view text) {
    std::expected<json::Value, json::ReadError> tree = json::parse_value(text);
    if (!tree) {
        DecodeError error;
        error.kind = DecodeErrorKind::dataCorrupted;
        error.description = "the data is not valid JSON: " + tree.error().message_with_position();
        return std::unexpected(std::move(error));
    }
    return from_tree(*tree);
}

std::string to_json_text(const JsonValue& value) {
    std::string out;
    write(out, value);
    return out;
}

}  // namespace quillet::kit
