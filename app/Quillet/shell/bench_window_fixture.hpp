#pragma once

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <ctime>
#include <thread>

namespace quillet::app::testing {

// The steady clock in milliseconds.
double nowMs();

// The longest wait of the main thread's event loop for a question asked every 5 ms from another
// thread, since the last `reset`, and the most processor time the main thread spent within one
// such wait (on a machine busy with other work the wait grows, the main thread's own work does
// not). Made and read on the main thread.
class StallMeter : public QObject {
  public:
    StallMeter();
    ~StallMeter() override;

    void reset();
    double longestMs() const { return longest_; }
    // "window silent at most 120 ms (main thread at work 80 ms of it)".
    QByteArray text() const;

  private:
    double mainCpuMs() const;
    void ask(const std::stop_token& stop);

    clockid_t mainClock_;
    double longest_ = 0;
    double busiest_ = 0;
    std::jthread thread_;
};

// Lets the window run for `time`, then deletes what was let go meanwhile, as the app's event loop
// does: a bench waits in loops of its own, where Qt leaves objects deleted later alone.
void idle(std::chrono::milliseconds time);

}  // namespace quillet::app::testing
