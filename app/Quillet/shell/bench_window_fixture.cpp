/*
 * Measures how long the main thread leaves its event loop unattended. A second thread posts a
 * timestamped question every 5 ms, and the main thread compares the clocks when it gets to answer.
 * Since the answers run on the meter's own thread, the two maxima need no lock.
 */
#include "app/Quillet/shell/bench_window_fixture.hpp"

#include <pthread.h>
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QString>
#include <algorithm>

#include "app/Quillet/shell/process_wait_fixture.hpp"

namespace quillet::app::testing {

using namespace std::chrono_literals;

namespace {

// Gives the processor clock of the calling thread, so it has to be called on the thread to be
// measured; other threads can then read that clock through the id.
clockid_t threadClock() {
    clockid_t clock{};
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
}

}  // namespace

double nowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The clock is taken before the asking thread starts, because thread_ is declared last.
StallMeter::StallMeter()
    : mainClock_(threadClock()), thread_([this](std::stop_token stop) { ask(stop); }) {}

StallMeter::~StallMeter() {
    thread_.request_stop();
    thread_.join();
}

void StallMeter::reset() {
    longest_ = 0;
    busiest_ = 0;
}

QByteArray StallMeter::text() const {
    return QStringLiteral("window silent at most %1 ms (main thread at work %2 ms of it)")
        .arg(longest_, 0, 'f', 0)
        .arg(busiest_, 0, 'f', 0)
        .toUtf8();
}

double StallMeter::mainCpuMs() const {
    timespec now{};
    clock_gettime(mainClock_, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

void StallMeter::ask(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        const double asked = nowMs();
        const double worked = mainCpuMs();
        // The asking thread does not wait for an answer, so questions queue up during a stall; in
        // one of 100 ms about 20 gather, and the oldest shows nearly the full wait.
        QMetaObject::invokeMethod(
            this,
            [this, asked, worked] {
                longest_ = std::max(longest_, nowMs() - asked);
                busiest_ = std::max(busiest_, mainCpuMs() - worked);
            },
            Qt::QueuedConnection);
        std::this_thread::sleep_for(5ms);
    }
}

void idle(std::chrono::milliseconds time) {
    // The condition is never met, so this waits for the whole time.
    waitUntil([] { return false; }, time);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace quillet::app::testing
