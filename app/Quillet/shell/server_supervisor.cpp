/*
 * Keeps at most one server process and builds the environment and log for each launch. Starting
 * goes through launchRequest, which also empties the log, to the injected launcher, whose process
 * is then held until it is stopped or replaced. A process that died by itself stays held, so
 * holding one and running one are separate questions.
 */
#include "app/Quillet/shell/server_supervisor.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/Quillet/shell/app_folders.hpp"
#include "app/Quillet/shell/host_name.hpp"

namespace quillet::app {

// The log folder is worked out from the same environment that the server will inherit; stopGrace
// keeps its default.
SupervisorSetup SupervisorSetup::forThisApp() {
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    return {
        .executable = QCoreApplication::applicationDirPath() + "/quillet-server",
        .environment = environment,
        .logFile = AppFolders::from(environment).serverLog(),
        .hostName = localHostName(),
    };
}

ServerSupervisor::ServerSupervisor(SupervisorSetup setup, std::unique_ptr<ProcessLauncher> launcher,
                                   std::uint16_t port)
    : setup_(std::move(setup)), launcher_(std::move(launcher)), port_(port) {}

ServerSupervisor::~ServerSupervisor() {
    stop();
}

std::expected<void, QString> ServerSupervisor::start(const QString& musicFolder, bool allowRemote) {
    // The new arguments are ignored while the server runs: to change the folder or the remote
    // access, call stop first.
    if (isRunning()) return {};
    auto launched = launcher_->launch(launchRequest(musicFolder, allowRemote));
    if (!launched) return std::unexpected(launched.error());
    // Assigned only after a successful launch; this also destroys the wrapper of a server that had
    // died.
    process_ = std::move(*launched);
    return {};
}

void ServerSupervisor::stop() {
    if (!process_) return;
    process_->terminate(setup_.stopGrace);
    process_.reset();
}

bool ServerSupervisor::isRunning() {
    return process_ && process_->isRunning();
}

QUrl ServerSupervisor::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

std::expected<void, QString> ServerSupervisor::checkAnswerIsOwn() {
    // This must come first: it also covers the case of no held process, which the listening check
    // below would dereference.
    if (!isRunning()) {
        return std::unexpected(
            QStringLiteral("Another program answers on port %1: the server that Quillet started "
                           "is not running (its log is %2).")
                .arg(port_)
                .arg(setup_.logFile));
    }
    if (!process_->listensOn(port_)) {
        return std::unexpected(
            QStringLiteral("Another program answers on port %1, not the server that Quillet "
                           "started.")
                .arg(port_));
    }
    return {};
}

LaunchRequest ServerSupervisor::launchRequest(const QString& musicFolder, bool allowRemote) const {
    // Works on a copy, and insert replaces a variable of the same name: an inherited QUILLET_PORT
    // of 9999 becomes 8840 with the default port.
    QProcessEnvironment environment = setup_.environment;
    environment.insert(QStringLiteral("QUILLET_MODE"), QStringLiteral("local"));
    environment.insert(QStringLiteral("QUILLET_NAME"), setup_.hostName);
    environment.insert(QStringLiteral("QUILLET_MUSIC_DIR"), musicFolder);
    environment.insert(QStringLiteral("QUILLET_PORT"), QString::number(port_));
    environment.insert(QStringLiteral("QUILLET_BIND"),
                       allowRemote ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1"));
    environment.insert(QStringLiteral("QUILLET_EXIT_WITH_PARENT"), QStringLiteral("1"));
    // openLog truncates the file here, before the launch, so the old log is gone even if the
    // launch then fails.
    return {.program = setup_.executable, .environment = environment, .logFile = openLog()};
}

// Empties the log file, making its folder first; empty when the file cannot be written, so that
// the server keeps the app's own output.
QString ServerSupervisor::openLog() const {
    if (setup_.logFile.isEmpty()) return {};
    QDir().mkpath(QFileInfo(setup_.logFile).absolutePath());
    QFile log(setup_.logFile);
    // Opening checks that the file is writable and empties it; it closes again on return, before
    // the child opens it.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    return setup_.logFile;
}

}  // namespace quillet::app
