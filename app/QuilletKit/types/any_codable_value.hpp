#pragma once

#include <string>

#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletKit/types/json_value.hpp"

namespace quillet::kit {

// One JSON value of unknown kind, as the settings reply holds them: a text, a number (every
// JSON number, as a double), a boolean, null, or something else (an array or an object, of
// which nothing is kept). Only ever read.
struct AnyCodableValue {
    enum class Kind { string, number, bool_, null, other };

    Kind kind = Kind::null;
    std::string string;    // for Kind::string
    double number = 0;     // for Kind::number
    bool boolean = false;  // for Kind::bool_

    static AnyCodableValue read(const JsonValue& json);

    friend bool operator==(const AnyCodableValue&, const AnyCodableValue&) = default;
};

// Reading never fails on a value; a whole settings reply is decoded as
// `decode_json<std::map<std::string, AnyCodableValue>>(body)`.
template <>
struct Coding<AnyCodableValue> {
    static bool decode(const JsonValue& json, AnyCodableValue& out, DecodeState&) {
        out = AnyCodableValue::read(json);
        return true;
    }
};

}  // namespace quillet::kit
