#pragma once

#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/Quillet/app_settings.hpp"
#include "app/Quillet/connection_attempt.hpp"
#include "app/Quillet/info_probe.hpp"
#include "app/Quillet/poll_clock.hpp"
#include "app/Quillet/server_supervisor.hpp"

namespace quillet::app {

// The app's one model, as far as the shell needs it: which server the app uses, the connection
// to it (launching the server the app carries when the source is this computer) and the little
// the first window shows of it. The views read it and call `connect()`; the app calls
// `shutdown()` on quit. Main thread only.
class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The app makes its one model.")

    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY statusChanged)
    Q_PROPERTY(QString sourceLabel READ sourceLabel CONSTANT)
    Q_PROPERTY(QString serverName READ serverName NOTIFY infoChanged)
    Q_PROPERTY(qint64 trackCount READ trackCount NOTIFY infoChanged)
    Q_PROPERTY(qint64 albumCount READ albumCount NOTIFY infoChanged)

  public:
    enum class Status { Connecting, Connected, Failed };
    Q_ENUM(Status)

    // Reads the source, the music folder and the remote access from `settings`.
    AppModel(const AppSettings& settings, std::unique_ptr<ServerSupervisor> supervisor,
             std::unique_ptr<PollClock> clock, const QString& defaultMusicFolder,
             QObject* parent = nullptr);
    ~AppModel() override;

    Status status() const { return status_; }
    const QString& failure() const { return failure_; }
    QString sourceLabel() const;
    const QString& serverName() const { return summary_.name; }
    qint64 trackCount() const { return summary_.trackCount; }
    qint64 albumCount() const { return summary_.albumCount; }

    // Drops the current connection and starts a new attempt for the current source.
    Q_INVOKABLE void connect();
    // Ends the attempt and stops the server the app carries, waiting for its exit.
    void shutdown();

  signals:
    void statusChanged();
    void infoChanged();

  private:
    void setStatus(Status status, QString failure = {});

    std::unique_ptr<ServerSupervisor> supervisor_;
    std::unique_ptr<PollClock> clock_;
    LibrarySource source_;
    QString localMusicFolder_;
    bool allowRemote_;
    InfoProbe probe_;
    std::unique_ptr<ConnectionAttempt> attempt_;
    Status status_ = Status::Connecting;
    QString failure_;
    ServerSummary summary_;
};

}  // namespace quillet::app
