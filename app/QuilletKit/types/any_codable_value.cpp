/*
 * Sorts a JSON value into one of five kinds by asking for each type in turn, and copies out the
 * content of the simple ones.
 */
#include "app/QuilletKit/types/any_codable_value.hpp"

namespace quillet::kit {

AnyCodableValue AnyCodableValue::read(const JsonValue& json) {
    // Members that do not belong to the kind found keep their defaults, so the defaulted
    // comparison is not upset by leftovers.
    AnyCodableValue out;
    if (json.is_null()) {
        out.kind = Kind::null;
    } else if (const std::string* text = json.as_string()) {
        out.kind = Kind::string;
        out.string = *text;
    } else if (const bool* flag = json.as_bool()) {
        out.kind = Kind::bool_;
        out.boolean = *flag;
    } else if (const std::int64_t* integer = json.as_integer()) {
        out.kind = Kind::number;
        // Integers beyond 2^53 may be rounded here: 9007199254740993 becomes 9007199254740992.
        out.number = static_cast<double>(*integer);
    } else if (const double* number = json.as_double()) {
        out.kind = Kind::number;
        out.number = *number;
    } else {
        out.kind = Kind::other;
    }
    return out;
}

}  // namespace quillet::kit
