#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <QObject>
#include <QString>

namespace quillet::app::testing {

// Test support: ends the test program with a message when the main thread stops answering. A
// window whose layout never settles spins inside one event; nothing on the main thread can see
// that, so a thread of its own asks the main thread's event loop ten times a second for an answer
// and ends the program (status 3) after `limit` without one. Made and destroyed on the main
// thread.
class MainThreadWatchdog : public QObject {
  public:
    MainThreadWatchdog(std::chrono::milliseconds limit, QString what);
    ~MainThreadWatchdog() override;
    MainThreadWatchdog(const MainThreadWatchdog&) = delete;
    MainThreadWatchdog& operator=(const MainThreadWatchdog&) = delete;

  private:
    void watch(std::stop_token stop);

    const std::chrono::milliseconds limit_;
    const QString what_;
    // Steady-clock milliseconds of the main thread's last answer.
    std::atomic<std::int64_t> answered_;
    std::jthread thread_;
};

}  // namespace quillet::app::testing
