#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/upnp/renderer.hpp"

namespace quillet::zones {
class Hub;
}

// Running one renderer as a zone's player, on the calling thread.
namespace quillet::upnp {

// "upnp-" + the UDN without its leading "uuid:" prefixes (case-sensitive).
std::string player_id_of(std::string_view udn);

// The server's own address as the renderer at `location` reaches it: "http://{local IPv4}:{port}",
// the local address being the one the system routes to the renderer's host (the location's
// numeric host and port, port 80 when none). None for a host name, IPv6 or no route.
std::optional<std::string> server_base_for(std::string_view location, std::uint16_t port);

// Registers the renderer with the hub as a player of kind "upnp" and drives it until it has not
// answered for more than 90 seconds; then unregisters it and returns. Returns at once, without
// registering, when the renderer cannot be reached. Blocks the calling thread (a thread of its
// own, never an io thread).
void drive(const std::shared_ptr<zones::Hub>& hub, Renderer renderer, std::uint16_t port);

}  // namespace quillet::upnp
