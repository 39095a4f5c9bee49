/*
 * Listens on a free loopback port, counts what connects and stores the first line that each
 * connection sends, without writing a reply.
 */
#include "app/QuilletUI/connection_counter_fixture.hpp"

#include <QHostAddress>
#include <QTcpSocket>

namespace quillet::ui::testing {

ConnectionCounter::ConnectionCounter(QObject* parent) : QObject(parent) {
    server_.listen(QHostAddress::LocalHost);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            ++connections_;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // A line may arrive in pieces; until its end is in, the data stays buffered for
                // the next `readyRead`.
                if (!socket->canReadLine()) return;
                requests_ << QString::fromUtf8(socket->readLine()).trimmed();
                disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                emit connectionsChanged();
            });
        }
        emit connectionsChanged();
    });
}

}  // namespace quillet::ui::testing
