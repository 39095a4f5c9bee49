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
        }
        emit connectionsChanged();
    });
}

}  // namespace quillet::ui::testing
