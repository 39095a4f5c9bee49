#pragma once

#include <QObject>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/QuilletKit/link/server_event.hpp"
#include "app/QuilletKit/link/timers.hpp"
#include "app/QuilletKit/types/json_value.hpp"

class QWebSocket;

// The app's WebSocket client of one server's /ws endpoint.
namespace quillet::kit {

class ZoneCommand;

// Keeps one connection to the server's WebSocket, hands every server frame to the event handler
// as a `ServerEvent`, sends the app's messages as JSON text frames, and after a drop connects
// again every 1.5 s until it is closed.
//
// Thread: lives on the thread that made it; every call must come from there, and the handler and
// the connect callback are called there from its event loop. Only the current connection speaks:
// frames, opens and drops of a connection that was replaced or closed never reach the handler.
class ServerSocket {
  public:
    using EventHandler = std::function<void(const ServerEvent&)>;

    struct Options {
        std::chrono::milliseconds reconnectDelay{1500};
        // The longest a connection attempt may take to open before it counts as dropped.
        std::chrono::milliseconds openLimit{std::chrono::seconds(10)};
        std::shared_ptr<TimerFactory> timers;  // the event loop's when not given
    };

    explicit ServerSocket(QUrl url);
    ServerSocket(QUrl url, Options options);
    ~ServerSocket();
    ServerSocket(const ServerSocket&) = delete;
    ServerSocket& operator=(const ServerSocket&) = delete;

    const QUrl& url() const { return url_; }

    // Stores the handler and the callback (called after `Connected` on every open) and connects.
    void start(EventHandler onEvent, std::function<void()> onConnect);
    // Ends the connection for good (close code 1001) until a later `start`; emits nothing.
    void close();

    // Sends one JSON text frame while a connection is open; otherwise, or when the message cannot
    // be written as JSON, it is dropped without a report.
    void send(const JsonValue::Object& message);
    // One "zone.command" frame: the command's fields with "type" and "zoneId".
    void send(const ZoneCommand& command, const std::string& zoneId);

  private:
    void connect();
    void opened(std::uint64_t generation);
    void received(std::uint64_t generation, const QByteArray& frame);
    void dropped(std::uint64_t generation);
    void release();

    QUrl url_;
    Options options_;
    EventHandler handler_;
    std::function<void()> onConnect_;
    bool closed_ = true;
    // Counts connection attempts; each attempt's signals carry its number and are ignored once
    // it is no longer the current one.
    std::uint64_t generation_ = 0;
    QWebSocket* socket_ = nullptr;
    std::unique_ptr<Timer> reconnectTimer_;
    std::unique_ptr<Timer> openTimer_;
    // Receiver of the sockets' signals; destroyed with this object.
    QObject context_;
};

}  // namespace quillet::kit
