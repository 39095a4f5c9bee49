#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/source.hpp"
#include "server/dnssd/responder.hpp"

namespace quillet::dnssd {

// Announces the server on the local network as "{server_name}._quillet._tcp.local." with its
// mode and id in the TXT record. Gives the running responder, which advertises for as long as it
// is kept, or nothing when advertising is not possible; the reason is logged and the server goes
// on without it.
std::optional<Responder> advertise(std::string_view server_name, std::string_view server_id,
                                   std::uint16_t port, model::ServerMode mode);

}  // namespace quillet::dnssd
