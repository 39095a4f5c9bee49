#include "app/Quillet/shell/single_instance.hpp"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include <QLocalSocket>

#include "app/Quillet/shell/private_folder.hpp"

namespace quillet::app {

namespace {

constexpr QByteArrayView kShow = "show\n";
constexpr QByteArrayView kShown = "shown\n";
// How often a second launch looks again for the socket of a copy that is still starting.
constexpr std::chrono::milliseconds kRetry{50};
// How long a launch waits for the other copy's answer before it tries the lock again.
constexpr std::chrono::milliseconds kAnswerWait{1000};

QString lockFile(const QString& folder) {
    return folder + "/app.lock";
}
QString socketFile(const QString& folder) {
    return folder + "/app.socket";
}

}  // namespace

std::expected<SingleInstance, SingleInstance::Refusal> SingleInstance::take(const QString& folder) {
    if (auto made = makePrivateFolder(folder, ::getuid()); !made)
        return std::unexpected(Refusal{.message = made.error()});
    auto lock = std::make_unique<QLockFile>(lockFile(folder));
    // Only a dead owner makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return SingleInstance(folder, std::move(lock));
    qint64 pid = 0;
    QString host;
    QString app;
    if (lock->error() == QLockFile::LockFailedError && lock->getLockInfo(&pid, &host, &app)) {
        return std::unexpected(
            Refusal{.message = QStringLiteral("Quillet is already running (process %1).").arg(pid),
                    .held = true});
    }
    return std::unexpected(
        Refusal{.message = QStringLiteral("Cannot take the lock %1.").arg(lockFile(folder))});
}

std::expected<SingleInstance, QString> SingleInstance::acquire(const QString& folder) {
    auto taken = take(folder);
    if (!taken) return std::unexpected(taken.error().message);
    return std::move(*taken);
}

std::expected<std::optional<SingleInstance>, QString> SingleInstance::launch(
    const QString& folder, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    for (;;) {
        auto taken = take(folder);
        if (taken) return std::optional<SingleInstance>(std::move(*taken));
        if (!taken.error().held) return std::unexpected(taken.error().message);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (askToShow(folder, std::clamp(left, kRetry, kAnswerWait))) return std::nullopt;
        if (Clock::now() >= deadline) return std::unexpected(taken.error().message);
        std::this_thread::sleep_for(kRetry);
    }
}

bool SingleInstance::askToShow(const QString& folder, std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    const int ms = int(wait.count());
    QLocalSocket socket;
    // A copy that is still starting holds the lock but listens only once its window is made:
    // until then there is no socket, or nobody accepts on it yet.
    for (;;) {
        socket.connectToServer(socketFile(folder));
        if (socket.waitForConnected(ms)) break;
        const bool notYet = socket.error() == QLocalSocket::ServerNotFoundError ||
                            socket.error() == QLocalSocket::ConnectionRefusedError;
        if (!notYet || Clock::now() + kRetry >= deadline) return false;
        socket.abort();
        std::this_thread::sleep_for(kRetry);
    }
    socket.write(kShow.data(), kShow.size());
    if (!socket.waitForBytesWritten(ms)) return false;
    QByteArray answer;
    while (answer.size() < kShown.size() && socket.waitForReadyRead(ms))
        answer += socket.readAll();
    return answer.startsWith(kShown);
}

void SingleInstance::stopAnswering() {
    // Closing removes the socket file: a launch finds no copy to ask and tries the lock again.
    server_.reset();
}

bool SingleInstance::answerShowRequests(std::function<void()> show) {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // This copy holds the lock: a socket file still there was left by a copy that died.
    QLocalServer::removeServer(socketFile(folder_));
    if (!server_->listen(socketFile(folder_))) return false;
    QLocalServer* server = server_.get();
    QObject::connect(
        server, &QLocalServer::newConnection, server, [server, show = std::move(show)] {
            while (QLocalSocket* socket = server->nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                 &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, show] {
                    // One request per connection, a few bytes; anything else is dropped unanswered.
                    if (socket->bytesAvailable() < kShow.size()) return;
                    const QByteArray request = socket->read(kShow.size());
                    if (request == kShow) {
                        show();
                        socket->write(kShown.data(), kShown.size());
                    }
                    socket->disconnectFromServer();
                });
            }
        });
    return true;
}

}  // namespace quillet::app
