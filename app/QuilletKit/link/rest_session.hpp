#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include "app/QuilletKit/link/link_error.hpp"
#include "app/QuilletKit/link/timers.hpp"

// The one HTTP session through which every REST request of the app goes.
namespace quillet::kit {

struct RestRequest {
    QByteArray method;  // "GET", "POST", "PUT", "DELETE"
    QUrl url;
    std::optional<QByteArray> body;  // JSON text; sent with "Content-Type: application/json"
    // The longest the request may go without any byte moving once it is on its way.
    std::chrono::milliseconds inactivityLimit{std::chrono::seconds(60)};
};

using RestResult = std::expected<QByteArray, LinkError>;
using RestCompletion = std::function<void(RestResult)>;

struct RestSessionOptions {
    // The longest a request may wait before it starts going out (connecting included).
    std::chrono::milliseconds connectLimit{std::chrono::seconds(10)};
    std::shared_ptr<TimerFactory> timers;  // the event loop's when not given
};

// Sends requests and hands each outcome to its completion: the body bytes of a 2xx reply
// (possibly empty), or the error. Never blocks: requests run on the event loop of the thread that
// made the session, and completions are called there. Nothing is cached or retried. Requests
// still under way when the session is destroyed are dropped without a completion.
class RestSession {
  public:
    explicit RestSession(RestSessionOptions options = {});
    ~RestSession();
    RestSession(const RestSession&) = delete;
    RestSession& operator=(const RestSession&) = delete;

    void send(RestRequest request, RestCompletion completion);

  private:
    RestSessionOptions options_;
    QNetworkAccessManager network_;
    // Receiver of the replies' signals; destroyed first, so no completion outlives the session.
    QObject context_;
};

// What an HTTP reply means for the caller: the body of a 2xx status, otherwise the server's
// error object ("error" text) or the status's reason phrase. Status 0: no HTTP reply.
RestResult interpretReply(int status, const QByteArray& body);

}  // namespace quillet::kit
