#pragma once

#include <expected>
#include <functional>
#include <memory>

#include <QString>
#include <QUrl>

#include "app/Quillet/shell/readiness_poll.hpp"

namespace quillet::app {

class ServerSupervisor;

// Asks the server at `baseUrl` for its info once (see Probe).
using ServerProbe = std::function<void(const QUrl& baseUrl, std::function<void(ProbeAnswer)>)>;

// The status texts of a failed connection.
QString cannotStartText(const QString& launchError);
QString noAnswerText(const QUrl& baseUrl, const QString& lastError);

// One attempt to reach a library server until it answers. For this computer's server it first
// launches the server unless the one launched before still runs, and takes an answer only from
// that server; for a remote server it first stops the local one. Reports once through `done`:
// success, or the status text of the failure. Destroying the attempt cancels it (nothing is
// reported). Main thread only.
class ConnectionAttempt {
  public:
    using Done = std::function<void(std::expected<void, QString>)>;

    ConnectionAttempt(ServerSupervisor& supervisor, PollClock& clock, ServerProbe probe, Done done,
                      ReadinessPoll::Limits limits = {});

    // May report at once (a server that cannot be launched).
    void startLocal(const QString& musicFolder, bool allowRemote);
    void startRemote(const QUrl& baseUrl);

    // The server being reached.
    const QUrl& baseUrl() const { return baseUrl_; }
    int probes() const { return poll_ ? poll_->attempts() : 0; }

  private:
    void poll(bool local);

    ServerSupervisor& supervisor_;
    PollClock& clock_;
    ServerProbe probe_;
    Done done_;
    ReadinessPoll::Limits limits_;
    QUrl baseUrl_;
    std::unique_ptr<ReadinessPoll> poll_;
    // Answers that come after the attempt is gone are dropped.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace quillet::app
