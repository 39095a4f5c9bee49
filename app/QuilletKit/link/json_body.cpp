/*
 * Turns a JSON value into bytes for sending, after a walk over the whole tree has shown that no
 * number in it is infinite or NaN.
 */
#include "app/QuilletKit/link/json_body.hpp"

#include <cmath>

namespace quillet::kit {
namespace {

// Recurses into arrays and objects and stops at the first bad number, so [1, {"a": NaN}] fails;
// strings, booleans, null and empty containers pass.
bool allFinite(const JsonValue& value) {
    if (const double* number = value.as_double()) return std::isfinite(*number);
    if (const auto* array = value.as_array()) {
        for (const auto& element : *array)
            if (!allFinite(element)) return false;
    }
    if (const auto* object = value.as_object()) {
        for (const auto& [key, member] : *object)
            if (!allFinite(member)) return false;
    }
    return true;
}

}  // namespace

std::expected<QByteArray, QString> writeJson(const JsonValue& value) {
    if (!allFinite(value))
        return std::unexpected(QStringLiteral("cannot write JSON: a number is not finite"));
    return QByteArray::fromStdString(to_json_text(value));
}

}  // namespace quillet::kit
