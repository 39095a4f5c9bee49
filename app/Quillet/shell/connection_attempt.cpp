/*
 * Brings the supervisor and the readiness poll together into one attempt with one outcome.
 * Starting sets the address and puts the local server in the needed state, then poll wraps the
 * given probe with the checks an answer must pass and hands it to a ReadinessPoll, whose result
 * becomes the report.
 */
#include "app/Quillet/shell/connection_attempt.hpp"

#include "app/Quillet/shell/server_supervisor.hpp"

namespace quillet::app {

QString cannotStartText(const QString& launchError) {
    return QStringLiteral("Cannot start the bundled server: ") + launchError;
}

QString noAnswerText(const QUrl& baseUrl, const QString& lastError) {
    return QStringLiteral("No answer from ") + baseUrl.toString() + '\n' + lastError;
}

ConnectionAttempt::ConnectionAttempt(ServerSupervisor& supervisor, PollClock& clock,
                                     ServerProbe probe, Done done, ReadinessPoll::Limits limits)
    : supervisor_(supervisor),
      clock_(clock),
      probe_(std::move(probe)),
      done_(std::move(done)),
      limits_(limits) {}

void ConnectionAttempt::startLocal(const QString& musicFolder, bool allowRemote) {
    baseUrl_ = supervisor_.baseUrl();
    if (!supervisor_.isRunning()) {
        if (auto started = supervisor_.start(musicFolder, allowRemote); !started) {
            // The report is made before any poll exists, so probes() stays 0 after a failed launch
            // of a new attempt.
            done_(std::unexpected(cannotStartText(started.error())));
            return;
        }
    }
    poll(true);
}

void ConnectionAttempt::startRemote(const QUrl& baseUrl) {
    supervisor_.stop();
    baseUrl_ = baseUrl;
    poll(false);
}

void ConnectionAttempt::poll(bool local) {
    // Another program may hold the port (the launched server then fails to listen and ends):
    // its answers do not count.
    auto probe = [this, local](std::function<void(ProbeAnswer)> answer) {
        std::weak_ptr<const bool> alive = alive_;
        probe_(baseUrl_, [this, alive, local, answer = std::move(answer)](ProbeAnswer got) {
            // This comes before any use of `this`: the probe may hold the callback longer than the
            // attempt lives, and alive_ goes away with the attempt.
            if (alive.expired()) return;
            // A local success is replaced by the supervisor's verdict, so an answer from a foreign
            // program becomes an error and counts as a failed probe.
            if (got && local) got = supervisor_.checkAnswerIsOwn();
            answer(std::move(got));
        });
    };
    poll_ = std::make_unique<ReadinessPoll>(
        clock_, std::move(probe),
        [this](ProbeAnswer outcome) {
            if (outcome) {
                done_({});
            } else {
                done_(std::unexpected(noAnswerText(baseUrl_, outcome.error())));
            }
        },
        limits_);
    // The poll is stored before it starts, since a probe may answer at once and the whole attempt
    // may finish within this call.
    poll_->start();
}

}  // namespace quillet::app
