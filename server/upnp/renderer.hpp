#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillet::upnp {

// One described media renderer. Made by discovery and moved into its driver; never shared.
struct Renderer {
    std::string udn;    // as the description writes it, normally "uuid:..."
    std::string name;   // friendlyName, else "UPnP renderer"
    std::string model;  // manufacturer and modelName joined by a blank; either may be missing
    std::string location;
    std::string av_transport_url;
    std::vector<std::string> sink_formats;  // lower-cased; empty when the renderer does not say
    std::optional<std::string> rendering_control_url;
};

}  // namespace quillet::upnp
