#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <expected>

// Compact JSON text of a request body or a WebSocket frame.
namespace quillet::kit {

// The value as compact JSON. A number that is not finite has no JSON form (Qt would write it as
// null), so such a value fails with a sentence naming the problem.
std::expected<QByteArray, QString> writeJson(const QJsonValue& value);

}  // namespace quillet::kit
