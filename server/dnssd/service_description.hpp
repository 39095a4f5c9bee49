#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/source.hpp"

namespace quillet::dnssd {

// What the server advertises: "{instance}._quillet._tcp.local." on port `port`, pointing at the
// host "{host}.local.", with the TXT keys in this order: api, mode, version, id.
struct ServiceDescription {
    std::string instance;  // the server name, unchanged
    std::string type = "_quillet._tcp";
    std::string domain = "local";
    std::string host;  // "quillet-" + host label
    std::uint16_t port = 0;
    std::vector<std::pair<std::string, std::string>> txt;
};

ServiceDescription describe(std::string_view server_name, std::string_view server_id,
                            std::uint16_t port, model::ServerMode mode);

// Whether the responder can take every part: the instance name (at most 63 bytes), the host
// name, the type and each TXT item (at most 255 bytes). Names the first part that fails.
std::expected<void, std::string> check(const ServiceDescription& description);

}  // namespace quillet::dnssd
