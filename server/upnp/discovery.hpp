#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/upnp/description.hpp"
#include "server/upnp/renderer.hpp"

namespace quillet::zones {
class Hub;
}

// Finding media renderers on the local network and starting a driver for each.
namespace quillet::upnp {

// Starts the discovery thread ("quillet-upnp") unless QUILLET_UPNP is exactly "0"
// (`upnp_setting`, the variable's value, none when unset). Renderers it finds play as zones of
// `hub`, fetching audio from the server at `port`. Returns at once; the thread runs until the
// process ends.
void start(std::shared_ptr<zones::Hub> hub, std::uint16_t port,
           std::optional<std::string> upnp_setting);

// The parts of a discovery cycle, replaceable for tests.
struct DiscoveryParts {
    std::function<std::vector<std::string>()> search;
    std::function<std::expected<Renderer, std::string>(const std::string& location)> describe;
    // Runs the renderer's driver on a new thread and calls `ended` when it returns; false when
    // no thread could be started.
    std::function<bool(Renderer renderer, std::function<void()> ended)> start_driver;
};

// One search and its descriptions; remembers which renderers have a driver running, so that a
// renderer is driven once at a time and taken on again after its driver ended.
//
// Not thread-safe: the discovery thread alone runs cycles; drivers only clear their own flag.
class Discovery {
  public:
    explicit Discovery(DiscoveryParts parts) : parts_(std::move(parts)) {}

    void cycle();

  private:
    DiscoveryParts parts_;
    std::map<std::string, std::shared_ptr<std::atomic<bool>>> running_;
};

}  // namespace quillet::upnp
