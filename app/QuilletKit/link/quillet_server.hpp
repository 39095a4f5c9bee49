#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/QuilletKit/link/rest_session.hpp"
#include "app/QuilletKit/link/url_building.hpp"
#include "app/QuilletKit/types/json_value.hpp"

// The app's client of one library server's REST API.
namespace quillet::kit {

// The REST facade of one server: its base address (scheme, host, port, no path), the addresses
// derived from it, and the request routine that every REST operation goes through. A cheap value:
// copies share the session, and two facades are equal when their base addresses are.
// Operations are asynchronous: they return at once and call their completion later, on the
// session's thread.
class QuilletServer {
  public:
    static constexpr int defaultPort = 8840;

    QuilletServer(QUrl baseURL, std::shared_ptr<RestSession> session);

    // http://127.0.0.1:8840, the server on this computer.
    static QUrl localDefaultURL();

    const QUrl& baseURL() const { return baseURL_; }

    // The base joined with "ws", scheme "wss" for an "https" base and "ws" otherwise.
    QUrl webSocketURL() const;
    // api/artwork/<key>?size=<size>; nothing without a key.
    std::optional<QUrl> artworkURL(const std::optional<QString>& key, int size) const;
    // api/stream/<id>.
    QUrl streamURL(std::int64_t trackId) const;
    // `text` as an address relative to the base (an absolute one stays as it is); the base
    // itself when the text is no URL.
    QUrl resolve(const QString& text) const;

    // The request routine: `path` (relative, encoded) and `query` joined onto the base; `body`
    // written as compact JSON. Hands over the bytes of a 2xx reply or the error.
    void raw(QByteArray method, const QString& path, const QueryItems& query,
             const std::optional<JsonValue>& body, std::chrono::milliseconds inactivityLimit,
             RestCompletion completion) const;

    friend bool operator==(const QuilletServer& a, const QuilletServer& b) {
        return a.baseURL_ == b.baseURL_;
    }

  private:
    QUrl baseURL_;
    std::shared_ptr<RestSession> session_;
};

}  // namespace quillet::kit
