#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Reading web-service answers with defaults: a missing or mistyped member is never an error.
namespace quillet::enrichment {

using Json = nlohmann::json;

// The member of an object, or none (not an object, or no such member).
const Json* member(const Json* value, std::string_view key);
const Json* member(const Json& value, std::string_view key);
// Members one inside the other: at({"release-group", "id"}).
const Json* at(const Json& value, std::initializer_list<std::string_view> keys);

// A JSON string (the empty one included).
std::optional<std::string> text_of(const Json* value);
// A JSON integer within the signed 64-bit range; a fraction such as 3.0 is none.
std::optional<std::int64_t> integer_of(const Json* value);
// Any JSON number.
std::optional<double> number_of(const Json* value);
// The elements of an array; none for anything else.
const Json::array_t* array_of(const Json* value);

}  // namespace quillet::enrichment
