/*
 * Keeps a cycle going over `QWebSocket`: `connect` opens a fresh socket, `opened` and `received`
 * pass its signals on, and `dropped` discards it and arms the timer that leads back to `connect`.
 * Discarding goes through `release`, which raises `generation_`, so signals tagged with an older
 * number are ignored. Callbacks run after the state is settled, because they may call `start` or
 * `close` themselves.
 */
#include "app/QuilletKit/link/server_socket.hpp"

#include <QWebSocket>
#include <utility>

#include "app/QuilletKit/link/json_body.hpp"
#include "app/QuilletKit/link/zone_command.hpp"

namespace quillet::kit {

ServerSocket::ServerSocket(QUrl url) : ServerSocket(std::move(url), Options{}) {}

ServerSocket::ServerSocket(QUrl url, Options options)
    : url_(std::move(url)), options_(std::move(options)) {
    if (!options_.timers) options_.timers = eventLoopTimers();
    // A late firing does no harm after `close`, since `connect` returns at once when closed.
    reconnectTimer_ = options_.timers->make([this] { connect(); });
    openTimer_ = options_.timers->make([this] {
        // The attempt did not open in time: end it like any other drop.
        if (socket_ != nullptr) dropped(generation_);
    });
}

ServerSocket::~ServerSocket() {
    release();
}

// On a socket that is already connected this replaces the connection, and the old one ends without
// a `Disconnected`.
void ServerSocket::start(EventHandler onEvent, std::function<void()> onConnect) {
    handler_ = std::move(onEvent);
    onConnect_ = std::move(onConnect);
    closed_ = false;
    connect();
}

void ServerSocket::close() {
    closed_ = true;
    reconnectTimer_->stop();
    release();
}

void ServerSocket::release() {
    // Raised even when there is no socket, so anything still tagged with the former number fails
    // the generation checks.
    ++generation_;
    openTimer_->stop();
    if (socket_ == nullptr) return;
    QWebSocket* socket = std::exchange(socket_, nullptr);
    // Must come before the close below, which could otherwise signal a disconnect back into this
    // object.
    socket->disconnect(&context_);
    socket->close(QWebSocketProtocol::CloseCodeGoingAway);
    // `release` can run inside a signal of this very socket, by way of `dropped`, so deleting it
    // directly would destroy the sender while it is still emitting.
    socket->deleteLater();
}

void ServerSocket::connect() {
    if (closed_) return;
    release();
    // Read after `release` has raised it; an earlier copy would make the new socket's signals look
    // stale.
    const std::uint64_t generation = generation_;
    socket_ = new QWebSocket();
    QWebSocket* socket = socket_;
    QObject::connect(socket, &QWebSocket::connected, &context_,
                     [this, generation] { opened(generation); });
    QObject::connect(socket, &QWebSocket::disconnected, &context_,
                     [this, generation] { dropped(generation); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &context_,
                     [this, generation](QAbstractSocket::SocketError) { dropped(generation); });
    QObject::connect(
        socket, &QWebSocket::textMessageReceived, &context_,
        [this, generation](const QString& text) { received(generation, text.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, &context_,
                     [this, generation](const QByteArray& bytes) { received(generation, bytes); });
    openTimer_->start(options_.openLimit);
    socket->open(url_);
}

void ServerSocket::opened(std::uint64_t generation) {
    if (generation != generation_ || closed_) return;
    openTimer_->stop();
    // Copies: the handler may start or close this socket.
    auto handler = handler_;
    auto onConnect = onConnect_;
    if (handler) handler(events::Connected{});
    // The handler may have closed or restarted the socket, in which case this callback would
    // belong to a connection that is gone.
    if (generation == generation_ && onConnect) onConnect();
}

void ServerSocket::received(std::uint64_t generation, const QByteArray& frame) {
    if (generation != generation_ || closed_) return;
    auto event = decodeServerEvent(std::string_view(frame.constData(), frame.size()));
    if (!event) return;
    auto handler = handler_;
    if (handler) handler(*event);
}

void ServerSocket::dropped(std::uint64_t generation) {
    // A drop is reported once (a failure and the end of the connection both report it), and only
    // for the current connection of an open socket.
    if (generation != generation_ || closed_ || socket_ == nullptr) return;
    release();
    // Armed before the handler runs, so that a handler calling `close` can still stop it.
    reconnectTimer_->start(options_.reconnectDelay);
    auto handler = handler_;
    if (handler) handler(events::Disconnected{});
}

void ServerSocket::send(const JsonValue::Object& message) {
    // Messages are not queued for the next connection.
    if (socket_ == nullptr || socket_->state() != QAbstractSocket::ConnectedState) return;
    const auto text = writeJson(JsonValue(message));
    if (!text) return;
    socket_->sendTextMessage(QString::fromUtf8(*text));
}

void ServerSocket::send(const ZoneCommand& command, const std::string& zoneId) {
    JsonValue::Object message = command.fields();
    // The object is a list of members, so keys of these names are removed first to keep them from
    // appearing twice.
    std::erase_if(message, [](const JsonValue::Member& member) {
        return member.first == "type" || member.first == "zoneId";
    });
    message.emplace_back("type", JsonValue("zone.command"));
    message.emplace_back("zoneId", JsonValue(zoneId));
    send(message);
}

}  // namespace quillet::kit
