#include "app/QuilletKit/link/json_body.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace quillet::kit {
namespace {

bool allFinite(const QJsonValue& value) {
    if (value.isDouble()) return std::isfinite(value.toDouble());
    if (value.isArray()) {
        for (const auto& element : value.toArray())
            if (!allFinite(element)) return false;
    }
    if (value.isObject()) {
        const auto object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!allFinite(it.value())) return false;
    }
    return true;
}

}  // namespace

std::expected<QByteArray, QString> writeJson(const QJsonValue& value) {
    if (!allFinite(value))
        return std::unexpected(QStringLiteral("cannot write JSON: a number is not finite"));
    if (value.isObject()) return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray()) return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A scalar at the top: wrapped in an array and unwrapped, as QJsonDocument holds only
    // objects and arrays.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2);
}

}  // namespace quillet::kit
