#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>

#include <QString>

#include "app/Quillet/shell/poll_clock.hpp"

namespace quillet::app {

// One answer of a probe: success, or the description of what went wrong.
using ProbeAnswer = std::expected<void, QString>;
// Asks the server once; calls `answer` once, now or later on the main thread.
using Probe = std::function<void(std::function<void(ProbeAnswer)> answer)>;

// Asks a server until it answers: up to `attempts` probes, a pause after each failure. Reports
// once: success, or the last failure's description after the last attempt. A cancelled poll
// (also by destruction) reports nothing and starts no further probe; an answer that comes after
// the cancel is dropped. Main thread only.
class ReadinessPoll {
  public:
    struct Limits {
        int attempts = 100;
        std::chrono::milliseconds pause{150};
    };
    using Done = std::function<void(ProbeAnswer)>;

    ReadinessPoll(PollClock& clock, Probe probe, Done done, Limits limits);
    ReadinessPoll(PollClock& clock, Probe probe, Done done)
        : ReadinessPoll(clock, std::move(probe), std::move(done), Limits{}) {}
    ~ReadinessPoll();
    ReadinessPoll(const ReadinessPoll&) = delete;
    ReadinessPoll& operator=(const ReadinessPoll&) = delete;

    // Makes the first attempt at once.
    void start();
    void cancel();
    // Probes started so far.
    int attempts() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace quillet::app
