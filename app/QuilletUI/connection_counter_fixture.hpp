#pragma once

#include <QObject>
#include <QTcpServer>

// Test support: a listening socket on 127.0.0.1 that counts the connections made to it and
// answers none, to show that a view never fetched an address that points at it.
namespace quillet::ui::testing {

class ConnectionCounter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(int connections READ connections NOTIFY connectionsChanged)

  public:
    explicit ConnectionCounter(QObject* parent = nullptr);

    int port() const { return server_.serverPort(); }
    int connections() const { return connections_; }

  signals:
    void connectionsChanged();

  private:
    QTcpServer server_;
    int connections_ = 0;
};

}  // namespace quillet::ui::testing
