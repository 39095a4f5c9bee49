/*
 * Puts the timer interface on QTimer: the factory wraps each callback in a timer object that holds
 * one QTimer, and timeouts arrive through the event loop of the thread that made it, so nothing
 * fires while that loop is not running.
 */
#include "app/QuilletKit/link/timers.hpp"

#include <QObject>
#include <QTimer>
#include <utility>

namespace quillet::kit {
namespace {

class EventLoopTimer final : public Timer {
  public:
    // The QTimer has no parent, so the destructor alone arranges its deletion.
    explicit EventLoopTimer(std::function<void()> onTimeout) : timer_(new QTimer) {
        timer_->setSingleShot(true);
        timer_->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer_, &QTimer::timeout,
                         [callback = std::move(onTimeout)] { callback(); });
    }
    // The callback may destroy its own timer; the QTimer then goes once the callback returned.
    ~EventLoopTimer() override {
        timer_->stop();
        // Deletion waits for the event loop, so the callback is cut off now and cannot run in
        // between.
        timer_->disconnect();
        timer_->deleteLater();
    }
    EventLoopTimer(const EventLoopTimer&) = delete;
    EventLoopTimer& operator=(const EventLoopTimer&) = delete;

    void start(std::chrono::milliseconds delay) override { timer_->start(delay); }
    void stop() override { timer_->stop(); }

  private:
    QTimer* timer_;
};

class EventLoopTimers final : public TimerFactory {
  public:
    std::unique_ptr<Timer> make(std::function<void()> onTimeout) override {
        return std::make_unique<EventLoopTimer>(std::move(onTimeout));
    }
};

}  // namespace

std::shared_ptr<TimerFactory> eventLoopTimers() {
    return std::make_shared<EventLoopTimers>();
}

}  // namespace quillet::kit
