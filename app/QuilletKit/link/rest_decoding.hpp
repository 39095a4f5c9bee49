#pragma once

#include <string_view>
#include <utility>

#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/coding.hpp"

// The decoding step of the REST operations, shared by their source files.
namespace quillet::kit {

// The reply body decoded into T, or the decoder's error as a link error.
template <class T>
std::expected<T, LinkError> decodeReply(const QByteArray& body) {
    auto decoded = decode_json<T>(std::string_view(body.constData(), body.size()));
    if (!decoded)
        return std::unexpected(
            LinkError::decoding(QString::fromStdString(decoded.error().to_string())));
    return std::move(*decoded);
}

template <class T>
void QuilletServer::fetch(QByteArray method, const QString& path, const QueryItems& query,
                          const std::optional<JsonValue>& body, std::chrono::milliseconds limit,
                          Completion<T> done) const {
    raw(std::move(method), path, query, body, limit, [done = std::move(done)](RestResult result) {
        if (!result) return done(std::unexpected(std::move(result.error())));
        done(decodeReply<T>(*result));
    });
}

inline QString decimal(std::int64_t value) {
    return QString::number(value);
}

inline JsonValue idList(const std::vector<std::int64_t>& ids) {
    JsonValue::Array array;
    array.reserve(ids.size());
    for (const std::int64_t id : ids)
        array.emplace_back(id);
    return JsonValue(std::move(array));
}

inline JsonValue text(const QString& value) {
    return JsonValue(value.toStdString());
}

}  // namespace quillet::kit
