#include "app/Quillet/shell/main_thread_watchdog_fixture.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include <QMetaObject>

namespace quillet::app::testing {
namespace {

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

MainThreadWatchdog::MainThreadWatchdog(std::chrono::milliseconds limit, QString what)
    : limit_(limit), what_(std::move(what)), answered_(nowMs()) {
    thread_ = std::jthread([this](std::stop_token stop) { watch(std::move(stop)); });
}

MainThreadWatchdog::~MainThreadWatchdog() {
    thread_.request_stop();
    thread_.join();
}

void MainThreadWatchdog::watch(std::stop_token stop) {
    while (!stop.stop_requested()) {
        // Answered once the main thread's event loop gets to it; questions left when the
        // watchdog goes are dropped with it.
        QMetaObject::invokeMethod(
            this, [this] { answered_ = nowMs(); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::int64_t silent = nowMs() - answered_.load();
        if (silent > limit_.count()) {
            std::fprintf(stderr, "FAIL: the main thread has not answered for %lld ms: %s\n",
                         static_cast<long long>(silent), qPrintable(what_));
            std::fflush(stderr);
            std::_Exit(3);
        }
    }
}

}  // namespace quillet::app::testing
