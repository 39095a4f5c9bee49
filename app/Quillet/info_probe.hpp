#pragma once

#include <cstdint>
#include <expected>
#include <functional>

#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

namespace quillet::app {

// What the first window shows of a server.
struct ServerSummary {
    QString serverId;
    QString name;
    std::int64_t trackCount = 0;
    std::int64_t albumCount = 0;
};

// Asks a server for its info (GET /api/info) and reads the few fields the shell shows. Answers
// are delivered on the main thread; requests still running when the probe goes are dropped.
class InfoProbe : public QObject {
    Q_OBJECT

  public:
    using Answer = std::expected<ServerSummary, QString>;

    using QObject::QObject;
    void ask(const QUrl& baseUrl, std::function<void(Answer)> answer);

  private:
    QNetworkAccessManager network_;
};

}  // namespace quillet::app
