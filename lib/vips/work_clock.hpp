#pragma once

#include <chrono>

namespace quillet::vips {

// The processor time that one thread may spend on a piece of work, counted from the clock's
// making. Processor time rather than wall time: a scan runs at a background priority, and a
// machine busy with other work must not make a picture look slow. Read only on the thread that
// made it.
class WorkClock {
  public:
    explicit WorkClock(std::chrono::nanoseconds allowance);

    // No limit.
    static const WorkClock& unlimited();

    // Whether the thread has spent more than the allowance since the clock was made.
    bool over() const;

  private:
    WorkClock() = default;

    std::chrono::nanoseconds allowance_ = std::chrono::nanoseconds::max();
    std::chrono::nanoseconds start_{0};
};

}  // namespace quillet::vips
