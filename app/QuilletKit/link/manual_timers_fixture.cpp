/*
 * Runs timers on a simulated clock, so that time passes only inside advance. Each timer shares an
 * entry with the factory, which keeps only a weak reference: destroying the timer therefore
 * removes it from the schedule. Starting and stopping merely edit the entry, and advance reads it
 * to pick what fires next.
 */
#include "app/QuilletKit/link/manual_timers_fixture.hpp"

#include <algorithm>
#include <utility>

namespace quillet::kit::testing {

class ManualTimers::ManualTimer final : public Timer {
  public:
    ManualTimer(ManualTimers& owner, std::shared_ptr<Entry> entry)
        : owner_(owner), entry_(std::move(entry)) {}
    // Starting a running timer replaces its deadline, counted from the current simulated time.
    void start(std::chrono::milliseconds delay) override {
        entry_->running = true;
        entry_->delay = delay;
        entry_->deadline = owner_.now_ + delay;
        ++owner_.starts_;
    }
    void stop() override { entry_->running = false; }

  private:
    // A plain reference, so the factory must outlive any timer that is still started.
    ManualTimers& owner_;
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<Timer> ManualTimers::make(std::function<void()> onTimeout) {
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(onTimeout);
    entries_.push_back(entry);
    return std::make_unique<ManualTimer>(*this, std::move(entry));
}

// Picks one timer per round and searches again, because a callback may start, stop, make or
// destroy timers. With delays of 100 and 250, where the first restarts itself, advancing by 300
// fires at 100, 200, 250 and 300.
void ManualTimers::advance(std::chrono::milliseconds step) {
    const auto target = now_ + step;
    for (;;) {
        std::shared_ptr<Entry> next;
        for (const auto& weak : entries_) {
            auto entry = weak.lock();
            // The strict comparison lets the timer made first win when deadlines are equal.
            if (entry && entry->running && entry->deadline <= target &&
                (!next || entry->deadline < next->deadline))
                next = entry;
        }
        if (!next) break;
        // The clock shows the deadline during the callback, so a restart counts from there; the
        // maximum keeps it from running backwards.
        now_ = std::max(now_, next->deadline);
        // Cleared before the call, so that a restart made by the callback survives.
        next->running = false;
        auto callback = next->callback;  // the callback may destroy its timer
        callback();
    }
    now_ = target;
    std::erase_if(entries_, [](const auto& weak) { return weak.expired(); });
}

std::vector<std::chrono::milliseconds> ManualTimers::runningDelays() const {
    std::vector<std::chrono::milliseconds> delays;
    for (const auto& weak : entries_)
        if (auto entry = weak.lock(); entry && entry->running) delays.push_back(entry->delay);
    return delays;
}

}  // namespace quillet::kit::testing
