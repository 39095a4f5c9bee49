#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

// A thread of its own, named "quillet.network", running a Qt event loop with one network access
// manager: every HTTP transfer of the byte streams runs here, never on the feeder or the audio
// threads. Construct and destroy it on one thread (not its own); post() may be called from any
// thread. It must outlive the streams that use it; destroying it ends their transfers.
namespace quillet::playback {

class NetworkThread {
  public:
    NetworkThread();
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // Runs `job` on the network thread, after `delay` when one is given. Jobs still waiting
    // when the thread ends are dropped without running.
    void post(std::function<void()> job, std::chrono::milliseconds delay = {});

    // The manager; only on the network thread.
    QNetworkAccessManager& manager();

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillet::playback
