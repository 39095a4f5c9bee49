/*
 * Drives the connection to the server and reports it as one status with a failure text.
 * `connect()` builds a fresh attempt and gives it a probe that stores the server's answer in
 * `summary_` before the attempt hears of it, so the name and counts are ready when the result
 * callback announces them. The source, folder and remote access are copied once, in the
 * constructor, and each later attempt uses them again.
 */
#include "app/Quillet/app_model.hpp"

namespace quillet::app {

AppModel::AppModel(const AppSettings& settings, std::unique_ptr<ServerSupervisor> supervisor,
                   std::unique_ptr<PollClock> clock, const QString& defaultMusicFolder,
                   QObject* parent)
    : QObject(parent),
      supervisor_(std::move(supervisor)),
      clock_(std::move(clock)),
      source_(settings.librarySource()),
      localMusicFolder_(settings.localMusicFolder(defaultMusicFolder)),
      allowRemote_(settings.allowRemote()) {}

AppModel::~AppModel() {
    shutdown();
}

QString AppModel::sourceLabel() const {
    if (const auto* remote = source_.remote()) return remote->name;
    return tr("This Computer");
}

void AppModel::connect() {
    attempt_.reset();
    summary_ = {};
    emit infoChanged();
    setStatus(Status::Connecting);
    // The probe keeps what the server said; the first window shows it once connected.
    auto probe = [this](const QUrl& baseUrl, std::function<void(ProbeAnswer)> answer) {
        probe_.ask(baseUrl, [this, answer = std::move(answer)](InfoProbe::Answer got) {
            // On success the attempt gets an empty answer, as the data already sits in `summary_`.
            if (got) summary_ = *got;
            answer(got ? ProbeAnswer{} : ProbeAnswer(std::unexpected(got.error())));
        });
    };
    attempt_ = std::make_unique<ConnectionAttempt>(
        *supervisor_, *clock_, std::move(probe), [this](std::expected<void, QString> result) {
            if (result) {
                emit infoChanged();
                setStatus(Status::Connected);
            } else {
                summary_ = {};
                setStatus(Status::Failed, result.error());
            }
        });
    if (const auto* remote = source_.remote()) {
        attempt_->startRemote(remote->url);
    } else {
        attempt_->startLocal(localMusicFolder_, allowRemote_);
    }
}

void AppModel::shutdown() {
    // The attempt works through the supervisor, so it ends before the supervisor stops.
    attempt_.reset();
    supervisor_->stop();
}

void AppModel::setStatus(Status status, QString failure) {
    // Two failures with different texts still notify.
    if (status == status_ && failure == failure_) return;
    status_ = status;
    failure_ = std::move(failure);
    emit statusChanged();
}

}  // namespace quillet::app
