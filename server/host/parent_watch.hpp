#pragma once

#include <sys/types.h>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillet::host {

// Ends the process (status 0, at once, without any stopping steps) when the parent process that
// started the server goes away, noticed by polling the parent id every second. The destructor
// stops the polling.
class ParentWatch {
  public:
    explicit ParentWatch(pid_t parent);
    ~ParentWatch();
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

  private:
    void run();

    pid_t parent_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quillet::host
