#pragma once

#include <vector>

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QWebSocket>

// Test support: a player on another device, as the server sees it. It announces itself with
// player.hello over the server's WebSocket, reports each track it is told to load as playing (with
// a signal path), a pause as paused where it is and a seek as going on (playing or paused) from the
// new position, and ends the track it plays when the test says so. Main thread only.
namespace quillet::app::testing {

class NetworkPlayer {
  public:
    NetworkPlayer(const QUrl& webSocket, QString id, QString name);

    const QString& id() const { return id_; }
    // The ids of the tracks the server told this player to load, in order.
    const std::vector<qint64>& loads() const { return loads_; }
    // The positions the server told this player to seek to, in order.
    const std::vector<qint64>& seeks() const { return seeks_; }

    // The playing track ran to its end.
    void endTrack();

  private:
    void send(const QJsonObject& message);
    void receive(const QString& text);

    QString id_;
    QString name_;
    QWebSocket socket_;
    std::vector<qint64> loads_;
    std::vector<qint64> seeks_;
    QString state_ = QStringLiteral("playing");
    qint64 position_ = 0;
};

}  // namespace quillet::app::testing
