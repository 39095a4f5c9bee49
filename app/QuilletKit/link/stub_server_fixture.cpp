/*
 * Provides in-process servers for tests: an HTTP one that records requests and answers them from
 * prepared replies, and a WebSocket one that records text frames and can push frames to its
 * clients or cut them off. Both listen on the loopback interface and work through Qt signals, so
 * they make progress only while the event loop runs. `waitUntil` supplies that by pumping the loop
 * until a condition holds. HTTP replies are looked up when a request has been read, so they must
 * be registered before that.
 */
#include "app/QuilletKit/link/stub_server_fixture.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QThread>

namespace quillet::kit::testing {

// The condition is tested before the time, so one that already holds returns true without running
// any events. It is called again in every round and must tolerate that.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // `processEvents` does not by itself carry out `deleteLater` requests made at this loop
        // level, so they are delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

QByteArray RecordedRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    // A target of "/a?x=1" gives "x=1"; without a question mark the result is empty.
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

StubHttpServer::StubHttpServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        // One signal may stand for several waiting connections, so the queue is drained.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(&server_);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                // Both containers hold the raw pointer, so it is removed before the socket is
                // deleted; otherwise `sendHeld` could write to a dead socket.
                buffers_.remove(socket);
                held_.removeAll(socket);
                socket->deleteLater();
            });
        }
    });
}

QUrl StubHttpServer::baseURL() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

void StubHttpServer::on(const QByteArray& method, const QByteArray& path, StubReply reply) {
    replies_.insert(method + ' ' + path, std::move(reply));
}

void StubHttpServer::onAny(StubReply reply) {
    anyReply_ = std::move(reply);
}

void StubHttpServer::sendHeld(const QByteArray& bytes) {
    // Reaches the sockets whose reply announced a length of its own, so a test can deliver the
    // rest of a body later.
    for (QTcpSocket* socket : held_)
        socket->write(bytes);
}

// Bytes arrive in arbitrary pieces, so they collect in a buffer for each socket until a whole
// request is present. The loop then handles further requests already in the buffer.
void StubHttpServer::read(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        RecordedRequest request;
        // "GET /a?x=1 HTTP/1.1" yields method "GET" and target "/a?x=1"; `value` gives an empty
        // array for a missing part.
        const QList<QByteArray> first = lines.front().trimmed().split(' ');
        request.method = first.value(0);
        request.target = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a name before the colon are skipped. Names are stored in lower case,
            // so lookups must use lower case.
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 50 and a length of 10, 64
        // bytes are needed; with fewer, the buffer is left untouched and parsed again on the next
        // read.
        if (buffer.size() < headEnd + 4 + length) return;
        request.body = buffer.mid(headEnd + 4, length);
        buffer.remove(0, headEnd + 4 + length);
        requests_.push_back(request);

        // An exact match on method and path wins, then the reply given to `onAny`, then a plain
        // 200 with "{}".
        StubReply reply = replies_.value(request.method + ' ' + request.path(),
                                         anyReply_.value_or(StubReply{200, "{}"}));
        // The request has been recorded by now; the client gets no answer and the connection stays
        // open.
        if (reply.silent) continue;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Stub\r\n";
        if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
        // An announced length above the body's size keeps the client waiting for more bytes.
        head += "Content-Length: " +
                QByteArray::number(reply.announcedLength.value_or(reply.body.size())) + "\r\n\r\n";
        socket->write(head + reply.body);
        if (reply.announcedLength) held_.append(socket);
    }
}

StubWebSocketServer::StubWebSocketServer(quint16 port)
    : server_(QStringLiteral("stub"), QWebSocketServer::NonSecureMode) {
    server_.listen(QHostAddress::LocalHost, port);
    QObject::connect(&server_, &QWebSocketServer::newConnection, [this] {
        while (QWebSocket* socket = server_.nextPendingConnection()) {
            // Counts every connection ever accepted, so it also reveals reconnects; `openClients`
            // counts only those open now.
            ++connections_;
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [this](const QString& text) { received_.push_back(text.toUtf8()); });
            clients_.emplace_back(socket, [](QWebSocket* s) { s->deleteLater(); });
        }
    });
}

StubWebSocketServer::~StubWebSocketServer() {
    for (auto& client : clients_)
        client->abort();
    server_.close();
}

QUrl StubWebSocketServer::url() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(server_.serverPort()));
}

quint16 StubWebSocketServer::port() const {
    return server_.serverPort();
}

int StubWebSocketServer::openClients() const {
    int open = 0;
    // Clients stay in the list after they disconnect, so the state has to be checked here and
    // before sending.
    for (const auto& client : clients_)
        if (client->state() == QAbstractSocket::ConnectedState) ++open;
    return open;
}

void StubWebSocketServer::sendText(const QByteArray& frame) {
    for (auto& client : clients_)
        if (client->state() == QAbstractSocket::ConnectedState)
            client->sendTextMessage(QString::fromUtf8(frame));
}

void StubWebSocketServer::sendBinary(const QByteArray& frame) {
    for (auto& client : clients_)
        if (client->state() == QAbstractSocket::ConnectedState) client->sendBinaryMessage(frame);
}

void StubWebSocketServer::dropClients() {
    // Cuts the connections without a closing handshake. The server keeps listening, so a client
    // can connect again.
    for (auto& client : clients_)
        client->abort();
}

}  // namespace quillet::kit::testing
