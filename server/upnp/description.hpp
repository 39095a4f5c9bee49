#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "server/upnp/renderer.hpp"
#include "server/upnp/soap.hpp"

// Reading a media renderer's device description into a Renderer.
namespace quillet::upnp {

// A control URL made absolute against the description's location: "http://" and "https://" URLs
// stay as they are; anything else goes after "scheme://host[:port]" of the location, with one "/"
// between them unless it starts with one. Pure; any thread.
std::string resolve_control_url(std::string_view control_url, std::string_view location);

using DescriptionFetcher =
    std::function<std::expected<std::string, std::string>(const std::string& location)>;

// Fetches the description at `location` and reads the renderer from it: its UDN (required, and
// refused when its player id would pass zones::player_id_limit), names
// (name and model cut like player names, zones::cut_player_name),
// and the control URLs of AVTransport (required), RenderingControl and ConnectionManager; a
// ConnectionManager is asked for its Sink protocol list with GetProtocolInfo. Control URLs on
// another host than the location's fail the description, so that a device cannot point the
// server's requests elsewhere. The error text says why; callers drop it. Blocks; not on io threads.
std::expected<Renderer, std::string> describe(const std::string& location,
                                              const DescriptionFetcher& fetch = fetch_description,
                                              const SoapSender& send = soap);

}  // namespace quillet::upnp
