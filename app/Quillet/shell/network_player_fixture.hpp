#pragma once

#include <vector>

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QWebSocket>

// Test support: a player on another device, as the server sees it. It announces itself with
// player.hello over the server's WebSocket, reports each track it is told to load as playing (with
// a signal path), and ends the track it plays when the test says so. Main thread only.
namespace quillet::app::testing {

class NetworkPlayer {
  public:
    NetworkPlayer(const QUrl& webSocket, QString id, QString name);

    const QString& id() const { return id_; }
    // The ids of the tracks the server told this player to load, in order.
    const std::vector<qint64>& loads() const { return loads_; }

    // The playing track ran to its end.
    void endTrack();

  private:
    void send(const QJsonObject& message);
    void receive(const QString& text);

    QString id_;
    QString name_;
    QWebSocket socket_;
    std::vector<qint64> loads_;
};

}  // namespace quillet::app::testing
