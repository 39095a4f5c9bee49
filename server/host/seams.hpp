#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/source.hpp"
#include "server/zones/hub.hpp"

// The places where start-up reaches services that are built apart from the host. Each is one
// function, so the service plugs in here and nowhere else.
namespace quillet::host {

// A running folder watcher; dropping it stops the watching.
class FolderWatch {
  public:
    virtual ~FolderWatch() = default;
    // Watches again those music folders that are not watched now (see watcher::Watcher).
    virtual void watch_again(const std::vector<std::string>& folders) = 0;
};

// Watches every configured music folder (those whose registration failed included) and calls
// `changed` once things have been quiet for `debounce`. The error says why watching is not
// possible; start-up then goes on without it.
std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folders(
    const std::vector<std::string>& folders, std::chrono::seconds debounce,
    std::function<void()> changed);

// The server's DNS-SD advertisement; dropping it releases the responder.
class Advertisement {
  public:
    virtual ~Advertisement() = default;
};

// Advertises the server on the local network; none when it cannot (the reason is logged).
std::unique_ptr<Advertisement> advertise(const std::string& name, const std::string& server_id,
                                         std::uint16_t port, model::ServerMode mode);

// Starts discovering UPnP renderers, which then play as zones of the hub and fetch their audio
// from `port`, unless QUILLET_UPNP is "0".
void start_upnp(const std::shared_ptr<zones::Hub>& hub, std::uint16_t port);

}  // namespace quillet::host
