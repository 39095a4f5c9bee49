// libFuzzer target: a device description and its GetProtocolInfo reply, as any device on the
// network may write them. Input: the description, a NUL byte, then the SOAP reply.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/utf8.hpp"
#include "server/upnp/description.hpp"
#include "server/upnp/device_address.hpp"
#include "server/zones/player_name.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    // As fetch_description and soap hand them over: made valid UTF-8.
    const std::string body = text::decode_utf8_lossy(input.substr(0, split));
    const std::string reply = text::decode_utf8_lossy(
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    const std::string location = "http://10.0.0.5:1400/xml/device.xml";
    const auto renderer = upnp::describe(
        location,
        [&](const std::string&) -> std::expected<std::string, std::string> { return body; },
        [&](const std::string& url, std::string_view, std::string_view,
            std::string_view) -> std::expected<std::string, std::string> {
            if (!upnp::is_on_device_host(url, location)) __builtin_trap();
            return reply;
        });
    if (!renderer) return 0;
    for (const std::string* text : {&renderer->name, &renderer->model, &renderer->udn}) {
        if (!text::is_valid_utf8(*text)) __builtin_trap();
    }
    if (zones::cut_player_name(renderer->name).size() != renderer->name.size()) __builtin_trap();
    if (!upnp::is_on_device_host(renderer->av_transport_url, location)) __builtin_trap();
    return 0;
}
