#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

#include "app/QuilletKit/types/json_value.hpp"

// Compact JSON text of a request body or a WebSocket frame.
namespace quillet::kit {

// The value as compact JSON. A number that is not finite has no JSON form, so a value holding
// one fails with a sentence naming the problem (instead of going out as null).
std::expected<QByteArray, QString> writeJson(const JsonValue& value);

}  // namespace quillet::kit
