#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace quillet::playback::testing {

// Every processor busy while it lives: twice as many threads spinning as there are processors
// this process may run on.
class BusyProcessors {
  public:
    BusyProcessors();
    ~BusyProcessors();
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

}  // namespace quillet::playback::testing
