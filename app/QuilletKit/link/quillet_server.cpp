/*
 * Derives a server's addresses from its base URL and sends requests through the shared session.
 * The URL builders only compute and send nothing. Requests go through raw, which joins the
 * address, writes the body if there is one and passes the completion on to the session.
 */
#include "app/QuilletKit/link/quillet_server.hpp"

#include <QTimer>
#include <utility>

#include "app/QuilletKit/link/json_body.hpp"

namespace quillet::kit {

QuilletServer::QuilletServer(QUrl baseURL, std::shared_ptr<RestSession> session)
    : baseURL_(std::move(baseURL)), session_(std::move(session)) {}

QUrl QuilletServer::localDefaultURL() {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(defaultPort);
    return url;
}

QUrl QuilletServer::webSocketURL() const {
    QUrl url = joinPath(baseURL_, QStringLiteral("ws"));
    url.setScheme(baseURL_.scheme() == QStringLiteral("https") ? QStringLiteral("wss")
                                                               : QStringLiteral("ws"));
    return url;
}

std::optional<QUrl> QuilletServer::artworkURL(const std::optional<QString>& key, int size) const {
    if (!key) return std::nullopt;
    return joinPath(baseURL_, QStringLiteral("api/artwork/") + pathSegment(*key),
                    {{QStringLiteral("size"), QString::number(size)}});
}

QUrl QuilletServer::streamURL(std::int64_t trackId) const {
    return joinPath(baseURL_, QStringLiteral("api/stream/") + QString::number(trackId));
}

// Strict parsing rejects malformed text instead of repairing it, and empty text counts as invalid
// too, so both give the base. "/a/1.jpg" keeps the base's scheme, host and port.
QUrl QuilletServer::resolve(const QString& text) const {
    const QUrl relative(text, QUrl::StrictMode);
    if (!relative.isValid()) return baseURL_;
    return baseURL_.resolved(relative);
}

void QuilletServer::raw(QByteArray method, const QString& path, const QueryItems& query,
                        const std::optional<JsonValue>& body,
                        std::chrono::milliseconds inactivityLimit,
                        RestCompletion completion) const {
    RestRequest request{std::move(method), joinPath(baseURL_, path, query), std::nullopt,
                        inactivityLimit};
    // An absent body sends none, while a body holding JSON null is still written out.
    if (body) {
        auto text = writeJson(*body);
        if (!text) {
            // Called from the event loop like every other outcome, never from inside `raw`.
            QTimer::singleShot(0, [completion = std::move(completion), error = text.error()] {
                completion(std::unexpected(LinkError::invalidBody(error)));
            });
            return;
        }
        request.body = std::move(*text);
    }
    session_->send(std::move(request), std::move(completion));
}

}  // namespace quillet::kit
