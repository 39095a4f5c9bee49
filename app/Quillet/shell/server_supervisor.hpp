#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include "app/Quillet/shell/server_process.hpp"

namespace quillet::app {

// What the supervisor needs to know of this app and system.
struct SupervisorSetup {
    QString executable{};               // the quillet-server to run
    QProcessEnvironment environment{};  // the app's own, passed on with the server's settings
    QString logFile{};                  // emptied at each launch
    QString hostName{};                 // the server's name
    // How long a stop waits after SIGTERM before it kills the server: longer than the server's
    // own 10 s for requests in progress, with room for it to finish the file a scan is on.
    std::chrono::milliseconds stopGrace = std::chrono::seconds(15);

    // quillet-server beside this app's executable, this process's environment, the log under
    // $XDG_STATE_HOME, this computer's name. Needs the application object.
    static SupervisorSetup forThisApp();
};

// Owns the library server that the app carries, while the library source is this computer:
// launches it in local mode on `port` with its output in a fresh log, and stops it. Main thread
// only; `stop()` blocks until the server has exited (bounded by `stopGrace` plus the kill).
class ServerSupervisor {
  public:
    static constexpr std::uint16_t kDefaultPort = 8840;

    ServerSupervisor(SupervisorSetup setup, std::unique_ptr<ProcessLauncher> launcher,
                     std::uint16_t port = kDefaultPort);
    // Stops the server.
    ~ServerSupervisor();
    ServerSupervisor(const ServerSupervisor&) = delete;
    ServerSupervisor& operator=(const ServerSupervisor&) = delete;

    // Launches the server unless the one launched before still runs. The error is the system's
    // description of why the program could not start; the held process then stays as it was.
    std::expected<void, QString> start(const QString& musicFolder, bool allowRemote);
    // Stops the held server, if any: SIGTERM, a bounded wait, then SIGKILL. Afterwards no process
    // is held, so the next `start` launches a new one.
    void stop();

    bool hasProcess() const { return process_ != nullptr; }
    // The held process's id; 0 without one.
    qint64 pid() const { return process_ ? process_->pid() : 0; }
    bool isRunning();
    std::uint16_t port() const { return port_; }
    // http://127.0.0.1:PORT
    QUrl baseUrl() const;
    const QString& logFile() const { return setup_.logFile; }

    // Whether the server answering on the port is the one this supervisor launched: it runs and
    // it holds the listening socket. The error says what answers instead.
    std::expected<void, QString> checkAnswerIsOwn();

  private:
    LaunchRequest launchRequest(const QString& musicFolder, bool allowRemote) const;
    QString openLog() const;

    SupervisorSetup setup_;
    std::unique_ptr<ProcessLauncher> launcher_;
    std::uint16_t port_;
    std::unique_ptr<ServerProcess> process_;
};

}  // namespace quillet::app
