#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

// The most descriptions fetched from one host in a cycle and the most drivers running for one
// host: a device answering with many locations could otherwise make any number of zones and
// threads, and hold up the descriptions of the other renderers.
inline constexpr std::size_t renderers_per_host = 8;
// The most drivers running at once.
inline constexpr std::size_t renderers_in_all = 64;

// One search and its descriptions; remembers which renderers have a driver running, so that a
// renderer is driven once at a time and taken on again after its driver ended. Locations past
// the limits above are passed over, with one warning naming the host (or saying that the overall
// limit was reached) the first time.
//
// Not thread-safe: the discovery thread alone runs cycles; drivers only clear their own flag.
class Discovery {
  public:
    explicit Discovery(DiscoveryParts parts) : parts_(std::move(parts)) {}

    void cycle();

  private:
    struct Running {
        std::shared_ptr<std::atomic<bool>> flag;
        std::string host;
    };
    std::size_t running_on(const std::string& host) const;
    std::size_t running_in_all() const;
    void warn_once(const std::string& host);

    DiscoveryParts parts_;
    std::map<std::string, Running> running_;  // by UDN
    std::set<std::string> warned_;            // hosts, and "" for the overall limit
};

}  // namespace quillet::upnp
