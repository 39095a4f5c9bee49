#pragma once

#include <string>

#include "core/json/value.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::catalogue {

// The JSON text of settings, as the catalogue stores each value and as the settings routes send
// them: compact, objects with their keys in byte order and a repeated key keeping its later
// value, and text that is not UTF-8 (a stored row that was not JSON, a key written by another
// program) with U+FFFD in place of each ill-formed piece. Pure; any thread.
std::string setting_json(const json::Value& value);
// All settings as one object, keys in the map's order.
std::string settings_json(const Settings& settings);

}  // namespace quillet::catalogue
