// libFuzzer target: a search answer from anyone on the network, read for its location and the
// checks that decide whether the server talks to it.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/upnp/description.hpp"
#include "server/upnp/device_address.hpp"
#include "server/upnp/ssdp.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::upnp;
    const std::string_view datagram(reinterpret_cast<const char*>(data), size);
    const auto location = location_of(datagram);
    if (!location) return 0;
    const auto host = numeric_http_host(*location);
    if (is_trusted_location(*location, "10.0.0.5") && host != "10.0.0.5") __builtin_trap();
    (void)numeric_http_host(*location, true);
    // The location also stands in for a control URL found in its description.
    const std::string control = resolve_control_url(*location, "http://10.0.0.5:1400/d.xml");
    (void)is_on_device_host(control, "http://10.0.0.5:1400/d.xml");
    (void)is_on_device_host(*location, *location);
    return 0;
}
