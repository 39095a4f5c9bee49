// libFuzzer target: the element scanner and the Sink list reader take any device reply.
// Input: an element name, a line feed, then the reply text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/upnp/sink_formats.hpp"
#include "server/upnp/xml_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::upnp;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    const std::string_view name =
        line_end == std::string_view::npos ? "a" : input.substr(0, line_end);
    const std::string_view xml =
        line_end == std::string_view::npos ? input : input.substr(line_end + 1);
    for (const std::string_view element :
         {name, std::string_view("CurrentTransportState"), std::string_view("RelTime"),
          std::string_view("Sink"), std::string_view("errorDescription")}) {
        if (const auto text = tag(xml, element)) {
            // What a scan gives back, escaped and wrapped again, scans again without failing.
            (void)tag("<x>" + escape(*text) + "</x>", "x");
        }
    }
    (void)sink_formats(xml);
    return 0;
}
