/*
 * Helpers for tests that wait on events, files and other processes.
 */
#include "app/Quillet/shell/process_wait_fixture.hpp"

#include <signal.h>
#include <cerrno>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace quillet::app::testing {

QCoreApplication& application() {
    // QCoreApplication keeps using argc and argv after construction, so they are static like the
    // application itself.
    static int argc = 1;
    static char name[] = "quillet_app_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) return false;
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // processEvents returns early when nothing is pending; the sleep keeps the loop from
        // spinning.
        QThread::msleep(10);
    }
    return true;
}

QString readText(const QString& file) {
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(in.readAll());
}

bool processExists(qint64 pid) {
    // Signal 0 only tests for the process, and EPERM means that it exists under another user. Ids
    // of 0 and below would address process groups.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace quillet::app::testing
