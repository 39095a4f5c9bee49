#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/QuilletKit/types/decode_error.hpp"
#include "app/QuilletKit/types/enumeration.hpp"
#include "app/QuilletKit/types/json_value.hpp"

// JSON decoding and encoding of the record types.
//
// Decoding follows one rule set: a record must be an object (null: value not found; anything
// else: type mismatch); its properties are read in declaration order; a required key must be
// present (else key not found) and not null (else value not found); an optional key that is
// missing or null leaves the property unset; keys the record does not declare are ignored; an
// integer must have an exact integer value in its type's range (else data corrupted); a double
// takes any number; an enumeration must be a string matching one raw text exactly (else data
// corrupted); lists decode element by element. The first failure ends the decode, with the
// path of keys and list positions down to the failing value.
//
// Encoding writes one object per record, required properties always and optional ones only
// when set (never as null).
//
//   auto info = kit::decode_json<kit::schemas::ServerInfo>(body);
//   if (!info) log(info.error().to_string());
namespace quillet::kit {

// The failure state of one decode and the path of the value being read.
class DecodeState {
  public:
    void push(std::string_view key) { path_.emplace_back(std::string(key)); }
    void push(std::size_t index) { path_.emplace_back(index); }
    void pop() { path_.pop_back(); }

    // Records the failure at the current path; returns false.
    bool fail(DecodeErrorKind kind, std::string description,
              std::vector<DecodeError> underlying = {});
    DecodeError take_error() { return std::move(error_); }

  private:
    std::vector<CodingPathElement> path_;
    DecodeError error_;
};

// Specialised for every decodable type: `static bool decode(const JsonValue&, T&, DecodeState&)`
// and `static JsonValue encode(const T&)`.
template <class T>
struct Coding;

template <>
struct Coding<std::string> {
    static bool decode(const JsonValue& json, std::string& out, DecodeState& state);
    static JsonValue encode(const std::string& value) { return JsonValue(value); }
};

template <>
struct Coding<bool> {
    static bool decode(const JsonValue& json, bool& out, DecodeState& state);
    static JsonValue encode(bool value) { return JsonValue(value); }
};

template <>
struct Coding<std::int64_t> {
    static bool decode(const JsonValue& json, std::int64_t& out, DecodeState& state);
    static JsonValue encode(std::int64_t value) { return JsonValue(value); }
};

template <>
struct Coding<std::int32_t> {
    static bool decode(const JsonValue& json, std::int32_t& out, DecodeState& state);
    static JsonValue encode(std::int32_t value) { return JsonValue(std::int64_t{value}); }
};

template <>
struct Coding<double> {
    static bool decode(const JsonValue& json, double& out, DecodeState& state);
    static JsonValue encode(double value) { return JsonValue(value); }
};

// A free-form value takes any JSON value as it is.
template <>
struct Coding<JsonValue> {
    static bool decode(const JsonValue& json, JsonValue& out, DecodeState& state);
    static JsonValue encode(const JsonValue& value) { return value; }
};

// Fails with the mismatch of `json` against the kind `expected` ("a string", "an integer"):
// value not found for null, type mismatch otherwise.
bool fail_kind(const JsonValue& json, std::string_view expected, DecodeState& state);

template <StringEnumeration E>
struct Coding<E> {
    static bool decode(const JsonValue& json, E& out, DecodeState& state) {
        const std::string* text = json.as_string();
        if (text == nullptr) return fail_kind(json, "a string", state);
        const std::optional<E> value = fromRawValue<E>(*text);
        if (!value) {
            return state.fail(DecodeErrorKind::dataCorrupted,
                              "cannot initialize " + std::string(Enumeration<E>::name) +
                                  " from invalid text " + to_json_text(JsonValue(*text)));
        }
        out = *value;
        return true;
    }
    static JsonValue encode(E value) { return JsonValue(rawValue(value)); }
};

template <class T>
struct Coding<std::vector<T>> {
    static bool decode(const JsonValue& json, std::vector<T>& out, DecodeState& state) {
        const JsonValue::Array* array = json.as_array();
        if (array == nullptr) return fail_kind(json, "an array", state);
        out.clear();
        out.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            state.push(i);
            const bool ok = Coding<T>::decode((*array)[i], out.emplace_back(), state);
            state.pop();
            if (!ok) return false;
        }
        return true;
    }
    static JsonValue encode(const std::vector<T>& values) {
        JsonValue::Array array;
        array.reserve(values.size());
        for (const T& value : values)
            array.push_back(Coding<T>::encode(value));
        return JsonValue(std::move(array));
    }
};

// An object of arbitrary keys, each value of one type (the settings reply).
template <class T>
struct Coding<std::map<std::string, T>> {
    static bool decode(const JsonValue& json, std::map<std::string, T>& out, DecodeState& state) {
        const JsonValue::Object* object = json.as_object();
        if (object == nullptr) return fail_kind(json, "an object", state);
        out.clear();
        for (const auto& [key, value] : *object) {
            state.push(key);
            const bool ok = Coding<T>::decode(value, out[key], state);
            state.pop();
            if (!ok) return false;
        }
        return true;
    }
    static JsonValue encode(const std::map<std::string, T>& values) {
        JsonValue::Object members;
        for (const auto& [key, value] : values)
            members.emplace_back(key, Coding<T>::encode(value));
        return JsonValue(std::move(members));
    }
};

// ----- pieces of the generated record codings

// The members of a record's object, or nullptr after recording the failure.
const JsonValue::Object* record_members(const JsonValue& json, DecodeState& state);

const JsonValue* find_member(const JsonValue::Object& members, std::string_view key);

template <class T>
bool decode_required(const JsonValue::Object& members, std::string_view key, T& out,
                     DecodeState& state) {
    const JsonValue* value = find_member(members, key);
    state.push(key);
    bool ok = false;
    if (value == nullptr)
        state.fail(DecodeErrorKind::keyNotFound,
                   "no value for the key \"" + std::string(key) + "\"");
    else if (value->is_null())
        state.fail(DecodeErrorKind::valueNotFound,
                   "the key \"" + std::string(key) + "\" holds null, a value is required");
    else
        ok = Coding<T>::decode(*value, out, state);
    state.pop();
    return ok;
}

template <class T>
bool decode_optional(const JsonValue::Object& members, std::string_view key, std::optional<T>& out,
                     DecodeState& state) {
    const JsonValue* value = find_member(members, key);
    if (value == nullptr || value->is_null()) {
        out.reset();
        return true;
    }
    state.push(key);
    const bool ok = Coding<T>::decode(*value, out.emplace(), state);
    state.pop();
    return ok;
}

// A key whose only allowed value is one text: the "type" of a message, the "command" of a
// zone command.
bool decode_constant(const JsonValue::Object& members, std::string_view key, std::string_view text,
                     DecodeState& state);

template <class T>
void encode_required(JsonValue::Object& members, std::string_view key, const T& value) {
    members.emplace_back(std::string(key), Coding<T>::encode(value));
}

template <class T>
void encode_optional(JsonValue::Object& members, std::string_view key,
                     const std::optional<T>& value) {
    if (value) members.emplace_back(std::string(key), Coding<T>::encode(*value));
}

inline void encode_constant(JsonValue::Object& members, std::string_view key,
                            std::string_view text) {
    members.emplace_back(std::string(key), JsonValue(text));
}

// Adds the members of an encoded record (an object) to `members`.
void encode_merged(JsonValue::Object& members, const JsonValue& record);

// A one-of: each alternative is tried in order on the same value; the first that decodes is
// the result. When none does, the failure (value not found, at the current path) carries the
// failure of every alternative in the order tried.
template <class... Ts>
bool decode_one_of(const JsonValue& json, std::variant<Ts...>& out, std::string_view name,
                   DecodeState& state) {
    std::vector<DecodeError> failures;
    bool decoded = false;
    auto attempt = [&]<class T>(T* /*tag*/) {
        if (decoded) return;
        T value{};
        if (Coding<T>::decode(json, value, state)) {
            out = std::move(value);
            decoded = true;
        } else {
            failures.push_back(state.take_error());
        }
    };
    (attempt(static_cast<Ts*>(nullptr)), ...);
    if (decoded) return true;
    return state.fail(DecodeErrorKind::valueNotFound,
                      "the value fits none of the " + std::to_string(sizeof...(Ts)) +
                          " alternatives of " + std::string(name),
                      std::move(failures));
}

template <class... Ts>
JsonValue encode_one_of(const std::variant<Ts...>& value) {
    return std::visit(
        [](const auto& held) { return Coding<std::decay_t<decltype(held)>>::encode(held); }, value);
}

// ----- entry points

template <class T>
std::expected<T, DecodeError> decode(const JsonValue& json) {
    T out{};
    DecodeState state;
    if (!Coding<T>::decode(json, out, state)) return std::unexpected(state.take_error());
    return out;
}

// Decodes a whole reply body; malformed JSON fails as data corrupted.
template <class T>
std::expected<T, DecodeError> decode_json(std::string_view text) {
    std::expected<JsonValue, DecodeError> json = parse_json(text);
    if (!json) return std::unexpected(std::move(json.error()));
    return decode<T>(*json);
}

template <class T>
JsonValue encode(const T& value) {
    return Coding<T>::encode(value);
}

template <class T>
std::string encode_json(const T& value) {
    return to_json_text(Coding<T>::encode(value));
}

}  // namespace quillet::kit
