/*
 * Runs a chain of probes: each attempt asks once, and its answer either ends the poll through the
 * done callback or has the clock start the next attempt. The poll owns the shared state, while
 * pending callbacks hold it weakly and do nothing once it is gone.
 */
#include "app/Quillet/shell/readiness_poll.hpp"

namespace quillet::app {

struct ReadinessPoll::State {
    PollClock& clock;
    Probe probe;
    Done done;
    Limits limits;
    int attempts = 0;
    bool cancelled = false;
};

namespace {

void attempt(const std::shared_ptr<ReadinessPoll::State>& state) {
    if (state->cancelled) return;
    ++state->attempts;
    std::weak_ptr<ReadinessPoll::State> weak = state;
    // One flag for each attempt, so that a repeated answer cannot schedule a second chain.
    auto answered = std::make_shared<bool>(false);
    state->probe([weak, answered](ProbeAnswer answer) {
        auto current = weak.lock();
        if (!current || current->cancelled || *answered) return;
        *answered = true;
        if (answer) {
            // Set before the report, so nothing can report again; the locked pointer keeps the
            // state alive even if the callback destroys the poll.
            current->cancelled = true;
            current->done({});
            return;
        }
        // With a limit of 3, the third failure is reported without another pause.
        if (current->attempts >= current->limits.attempts) {
            current->cancelled = true;
            current->done(std::unexpected(answer.error()));
            return;
        }
        current->clock.after(current->limits.pause, [weak] {
            if (auto later = weak.lock()) attempt(later);
        });
    });
}

}  // namespace

ReadinessPoll::ReadinessPoll(PollClock& clock, Probe probe, Done done, Limits limits)
    : state_(std::make_shared<State>(State{
          .clock = clock, .probe = std::move(probe), .done = std::move(done), .limits = limits})) {}

ReadinessPoll::~ReadinessPoll() {
    cancel();
}

void ReadinessPoll::start() {
    attempt(state_);
}

void ReadinessPoll::cancel() {
    state_->cancelled = true;
}

int ReadinessPoll::attempts() const {
    return state_->attempts;
}

}  // namespace quillet::app
