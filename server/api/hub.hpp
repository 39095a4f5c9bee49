#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace quillet::api {

// The zone hub: the one place where messages to the WebSocket clients go out. For now it only
// fans a message out to whoever listens; the WebSocket sessions register as listeners.
//
// Thread-safe: any thread may broadcast, listen or stop listening.
class Hub {
  public:
    using Listener = std::function<void(const std::string& json_text)>;

    // Sends one message (a JSON text) to every listener. Never fails for the caller.
    void broadcast(std::string json_text);

    // Registers a listener; the number is what `unlisten` takes.
    std::uint64_t listen(Listener listener);
    void unlisten(std::uint64_t id);

  private:
    std::mutex mutex_;
    std::uint64_t next_id_ = 1;
    std::map<std::uint64_t, Listener> listeners_;
};

}  // namespace quillet::api
