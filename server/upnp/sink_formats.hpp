#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet::upnp {

// The content formats of a renderer's Sink protocol-info list ("http-get:*:audio/flac:*,..."):
// the third colon-separated field of each comma-separated entry, trimmed and lower-cased, in list
// order, duplicates and empty formats kept; entries with fewer than two colons give nothing.
// Pure; any thread.
std::vector<std::string> sink_formats(std::string_view sink);

}  // namespace quillet::upnp
