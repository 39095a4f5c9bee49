#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Test support: a local HTTP server and a local WebSocket server on 127.0.0.1 that log what
// they receive and answer as the test tells them, on the test's event loop.
namespace quillet::kit::testing {

// Runs the event loop until `done` holds; false when `timeout` passed first.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                     // path and query, exactly as sent
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    QByteArray path() const { return target.split('?').front(); }
    QByteArray query() const;  // after "?", empty when none
};

struct StubReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // Answer nothing at all and keep the connection open.
    bool silent = false;
    // Send the status line, the headers and `body`, announce `announcedLength` bytes and keep
    // the connection open; `StubHttpServer::sendHeld` sends more.
    std::optional<qsizetype> announcedLength;
};

class StubHttpServer {
  public:
    StubHttpServer();
    StubHttpServer(const StubHttpServer&) = delete;
    StubHttpServer& operator=(const StubHttpServer&) = delete;

    QUrl baseURL() const;
    // Answers requests of this method and path (query not compared); the default is 200 "{}".
    void on(const QByteArray& method, const QByteArray& path, StubReply reply);
    void onAny(StubReply reply);

    const std::vector<RecordedRequest>& requests() const { return requests_; }
    // Sends more bytes on the connections held open by `announcedLength` replies.
    void sendHeld(const QByteArray& bytes);

  private:
    void read(QTcpSocket* socket);

    QMap<QByteArray, StubReply> replies_;
    std::optional<StubReply> anyReply_;
    std::vector<RecordedRequest> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    QList<QTcpSocket*> held_;
    // Last, so that its sockets go (and report their end) while the members above still exist.
    QTcpServer server_;
};

class StubWebSocketServer {
  public:
    // Listens on `port`, or on a free port when 0.
    explicit StubWebSocketServer(quint16 port = 0);
    ~StubWebSocketServer();
    StubWebSocketServer(const StubWebSocketServer&) = delete;
    StubWebSocketServer& operator=(const StubWebSocketServer&) = delete;

    QUrl url() const;  // ws://127.0.0.1:<port>/ws
    quint16 port() const;

    int connectionCount() const { return connections_; }
    int openClients() const;
    const std::vector<QByteArray>& received() const { return received_; }

    void sendText(const QByteArray& frame);
    void sendBinary(const QByteArray& frame);
    // Closes every client's connection from the server's side.
    void dropClients();

  private:
    QWebSocketServer server_;
    std::vector<std::unique_ptr<QWebSocket, void (*)(QWebSocket*)>> clients_;
    std::vector<QByteArray> received_;
    int connections_ = 0;
};

}  // namespace quillet::kit::testing
