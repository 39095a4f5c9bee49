/*
 * Decodes JSON values into basic C++ types and reports why when that fails. Each decoder asks the
 * value for the type it needs and either fills `out` and returns true, or records one error in the
 * shared `DecodeState` and returns false. The state also carries the path of keys to the current
 * value, which is copied into the error, so a key must be pushed before a failure is recorded and
 * popped afterwards.
 */
#include "app/QuilletKit/types/coding.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quillet::kit {

namespace {

// Gives the shortest text that reads back as the same double, 24 characters at most, so the buffer
// suffices. `to_chars` writes no terminating zero, hence the explicit end.
std::string number_text(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// An integer out of a number: exact integers in the 64-bit range only.
bool decode_integer(const JsonValue& json, std::int64_t& out, std::string_view type_name,
                    DecodeState& state) {
    if (const std::int64_t* integer = json.as_integer()) {
        out = *integer;
        return true;
    }
    if (const double* number = json.as_double()) {
        // Integral doubles within the range are held as integers, so this one does not fit.
        return state.fail(
            DecodeErrorKind::dataCorrupted,
            "the number " + number_text(*number) + " does not fit in " + std::string(type_name));
    }
    return fail_kind(json, "an integer", state);
}

}  // namespace

// Returns false so that a decoder can record the error and leave in one statement. The path is
// copied, so later pops do not change the error; a second failure replaces the first.
bool DecodeState::fail(DecodeErrorKind kind, std::string description,
                       std::vector<DecodeError> underlying) {
    error_.kind = kind;
    error_.path = path_;
    error_.description = std::move(description);
    error_.underlying = std::move(underlying);
    return false;
}

bool fail_kind(const JsonValue& json, std::string_view expected, DecodeState& state) {
    // Null gets its own error kind, so a caller can tell a missing value from one of the wrong
    // type.
    if (json.is_null()) {
        return state.fail(DecodeErrorKind::valueNotFound,
                          "expected " + std::string(expected) + " but found null");
    }
    return state.fail(
        DecodeErrorKind::typeMismatch,
        "expected " + std::string(expected) + " but found " + std::string(json.kind_name()));
}

bool Coding<std::string>::decode(const JsonValue& json, std::string& out, DecodeState& state) {
    const std::string* text = json.as_string();
    // On failure `out` keeps its former value.
    if (text == nullptr) return fail_kind(json, "a string", state);
    out = *text;
    return true;
}

bool Coding<bool>::decode(const JsonValue& json, bool& out, DecodeState& state) {
    const bool* value = json.as_bool();
    if (value == nullptr) return fail_kind(json, "a boolean", state);
    out = *value;
    return true;
}

bool Coding<std::int64_t>::decode(const JsonValue& json, std::int64_t& out, DecodeState& state) {
    return decode_integer(json, out, "Int64", state);
}

bool Coding<std::int32_t>::decode(const JsonValue& json, std::int32_t& out, DecodeState& state) {
    std::int64_t wide = 0;
    if (!decode_integer(json, wide, "Int32", state)) return false;
    // The value is read as 64 bits first, so 2147483648 is reported as not fitting instead of
    // wrapping to a negative number.
    if (wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        return state.fail(DecodeErrorKind::dataCorrupted,
                          "the number " + std::to_string(wide) + " does not fit in Int32");
    }
    out = static_cast<std::int32_t>(wide);
    return true;
}

bool Coding<double>::decode(const JsonValue& json, double& out, DecodeState& state) {
    if (const std::int64_t* integer = json.as_integer()) {
        // Whole numbers are held as integers, so 40 must be accepted here as well as 40.5. Beyond
        // 2^53 the result may be rounded.
        out = static_cast<double>(*integer);
        return true;
    }
    if (const double* number = json.as_double()) {
        out = *number;
        return true;
    }
    return fail_kind(json, "a number", state);
}

bool Coding<JsonValue>::decode(const JsonValue& json, JsonValue& out, DecodeState&) {
    out = json;
    return true;
}

// Returns null after recording the error, so callers need only test the pointer. It points into
// `json` and lasts no longer than that.
const JsonValue::Object* record_members(const JsonValue& json, DecodeState& state) {
    const JsonValue::Object* members = json.as_object();
    if (members == nullptr) fail_kind(json, "an object", state);
    return members;
}

// Binary search, which needs `members` in key order; in an unsorted list it can miss a key that is
// there.
const JsonValue* find_member(const JsonValue::Object& members, std::string_view key) {
    const auto it = std::lower_bound(
        members.begin(), members.end(), key,
        [](const JsonValue::Member& member, std::string_view k) { return member.first < k; });
    // The search stops at the first key not less than `key`: looking for "b" among "a" and "c"
    // lands on "c", so the key itself must still be compared.
    if (it == members.end() || it->first != key) return nullptr;
    return &it->second;
}

bool decode_constant(const JsonValue::Object& members, std::string_view key, std::string_view text,
                     DecodeState& state) {
    std::string found;
    if (!decode_required(members, key, found, state)) return false;
    if (found == text) return true;
    // The key is on the path only while the error is recorded, so the error names this member and
    // the state is left as it was found.
    state.push(key);
    state.fail(DecodeErrorKind::dataCorrupted, "expected the text " +
                                                   to_json_text(JsonValue(text)) + " but found " +
                                                   to_json_text(JsonValue(found)));
    state.pop();
    return false;
}

// Appends without sorting or dropping repeated keys, so the list may be out of key order
// afterwards. A record that is not an object adds nothing.
void encode_merged(JsonValue::Object& members, const JsonValue& record) {
    if (const JsonValue::Object* object = record.as_object())
        members.insert(members.end(), object->begin(), object->end());
}

}  // namespace quillet::kit
