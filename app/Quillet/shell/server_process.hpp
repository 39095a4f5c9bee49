#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>

#include <QProcessEnvironment>
#include <QString>

namespace quillet::app {

// What to run: the program (no arguments), its whole environment, and the file that takes its
// standard output and error (empty: the app's own).
struct LaunchRequest {
    QString program;
    QProcessEnvironment environment;
    QString logFile;
};

// A launched child process. Main thread only.
class ServerProcess {
  public:
    virtual ~ServerProcess() = default;
    virtual bool isRunning() = 0;
    virtual qint64 pid() const = 0;
    // Whether the process holds a socket listening on `port` (any local address).
    virtual bool listensOn(std::uint16_t port) = 0;
    // Sends SIGTERM and waits up to `grace` for the exit; then SIGKILL and waits for that exit.
    // Returns at once when the process has already exited.
    virtual void terminate(std::chrono::milliseconds grace) = 0;
};

class ProcessLauncher {
  public:
    virtual ~ProcessLauncher() = default;
    // Starts the process; the error is the system's description of why it could not start.
    virtual std::expected<std::unique_ptr<ServerProcess>, QString> launch(
        const LaunchRequest& request) = 0;
};

// Launches real child processes (QProcess).
class ChildProcessLauncher final : public ProcessLauncher {
  public:
    std::expected<std::unique_ptr<ServerProcess>, QString> launch(
        const LaunchRequest& request) override;
};

}  // namespace quillet::app
