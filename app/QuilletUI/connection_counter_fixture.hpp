#pragma once

#include <QObject>
#include <QStringList>
#include <QTcpServer>

// Test support: a listening socket on 127.0.0.1 that counts the connections made to it and
// answers none, to show that a view never fetched an address that points at it. The first line
// of each request that came is kept, so that a failure can tell which address was fetched.
namespace quillet::ui::testing {

class ConnectionCounter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int port READ port CONSTANT)
    Q_PROPERTY(int connections READ connections NOTIFY connectionsChanged)
    Q_PROPERTY(QStringList requests READ requests NOTIFY connectionsChanged)

  public:
    explicit ConnectionCounter(QObject* parent = nullptr);

    int port() const { return server_.serverPort(); }
    int connections() const { return connections_; }
    // The first line of each request read so far ("GET /x HTTP/1.1").
    const QStringList& requests() const { return requests_; }

  signals:
    void connectionsChanged();

  private:
    QTcpServer server_;
    int connections_ = 0;
    QStringList requests_;
};

}  // namespace quillet::ui::testing
