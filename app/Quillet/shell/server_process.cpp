/*
 * Starts a program through QProcess and wraps it once it is known to run. The launcher sets up the
 * channels and environment before the start, then moves the QProcess into a ChildProcess, which
 * owns it from then on. State is refreshed by short waits, so no event loop is needed.
 */
#include "app/Quillet/shell/server_process.hpp"

#include <QProcess>

#include "app/Quillet/shell/listening_socket.hpp"

namespace quillet::app {

namespace {

class ChildProcess final : public ServerProcess {
  public:
    explicit ChildProcess(std::unique_ptr<QProcess> process) : process_(std::move(process)) {}

    ~ChildProcess() override {
        // QProcess kills and reaps a process that still runs when it goes.
        process_->kill();
        process_->waitForFinished(-1);
    }

    bool isRunning() override {
        // Without an event loop QProcess learns of the exit only when asked to wait.
        if (process_->state() != QProcess::NotRunning) process_->waitForFinished(0);
        return process_->state() != QProcess::NotRunning;
    }

    qint64 pid() const override { return process_->processId(); }

    // Asking isRunning first notices an exit, so the id of a finished process is not looked up.
    bool listensOn(std::uint16_t port) override {
        return isRunning() && processListensOn(process_->processId(), port);
    }

    void terminate(std::chrono::milliseconds grace) override {
        if (!isRunning()) return;
        process_->terminate();
        // True means that the process ended within the grace period; otherwise it is killed, and
        // the wait for that has no time limit.
        if (process_->waitForFinished(static_cast<int>(grace.count()))) return;
        process_->kill();
        process_->waitForFinished(-1);
    }

  private:
    std::unique_ptr<QProcess> process_;
};

}  // namespace

std::expected<std::unique_ptr<ServerProcess>, QString> ChildProcessLauncher::launch(
    const LaunchRequest& request) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(request.program);
    process->setProcessEnvironment(request.environment);
    if (request.logFile.isEmpty()) {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
    } else {
        // Merging sends standard error into the same log file as standard output.
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setStandardOutputFile(request.logFile, QIODevice::Truncate);
    }
    // The child reads end of file at once instead of sharing the app's input.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    // Blocks until the program has started or failed to, so a missing executable is reported here
    // rather than as an early exit.
    if (!process->waitForStarted(-1)) return std::unexpected(process->errorString());
    return std::make_unique<ChildProcess>(std::move(process));
}

}  // namespace quillet::app
