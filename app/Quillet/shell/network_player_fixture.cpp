/*
 * Plays the device's end of the WebSocket conversation without any audio. Connecting triggers the
 * hello, and each incoming text goes through receive, which updates the recorded state and answers
 * with player.state. The position does not run by itself: it changes only on a load or a seek.
 */
#include "app/Quillet/shell/network_player_fixture.hpp"

#include <utility>

#include <QJsonArray>
#include <QJsonDocument>

namespace quillet::app::testing {

NetworkPlayer::NetworkPlayer(const QUrl& webSocket, QString id, QString name)
    : id_(std::move(id)), name_(std::move(name)) {
    QObject::connect(&socket_, &QWebSocket::connected, &socket_, [this] {
        send({{"type", "player.hello"}, {"playerId", id_}, {"name", name_}, {"kind", "streamer"}});
    });
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
                     [this](const QString& text) { receive(text); });
    // Opened last, once both handlers are connected.
    socket_.open(webSocket);
}

void NetworkPlayer::endTrack() {
    // Needs at least one load received before, since back() on an empty vector is undefined.
    send({{"type", "player.trackEnded"}, {"trackId", loads_.back()}});
}

void NetworkPlayer::send(const QJsonObject& message) {
    socket_.sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void NetworkPlayer::receive(const QString& text) {
    // Text that is not a JSON object gives an empty object, whose empty type is ignored below.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message["type"].toString();
    if ((type == "player.seek" || type == "player.pause") && !loads_.empty()) {
        if (type == "player.seek") {
            // Leaves state_ alone: after a pause, a seek to 30000 reports "paused" at 30000.
            position_ = message["positionMs"].toInteger();
            seeks_.push_back(position_);
        } else {
            state_ = QStringLiteral("paused");
        }
        send({{"type", "player.state"},
              {"state", state_},
              {"trackId", loads_.back()},
              {"positionMs", position_}});
        return;
    }
    if (type != "player.load") return;
    const qint64 track = message["track"].toObject()["id"].toInteger();
    loads_.push_back(track);
    // A new load clears an earlier pause and position.
    state_ = QStringLiteral("playing");
    position_ = 0;
    const QJsonObject node{
        {"kind", "source"}, {"title", "FLAC"}, {"detail", "16-bit / 44.1 kHz"}, {"lossless", true}};
    send({{"type", "player.state"},
          {"state", "playing"},
          {"trackId", track},
          {"positionMs", 0},
          {"signalPath",
           QJsonObject{
               {"bitPerfect", true}, {"nodes", QJsonArray{node}}, {"reasons", QJsonArray{}}}}});
}

}  // namespace quillet::app::testing
