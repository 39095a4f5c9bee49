/*
 * Announces the server over Bonjour: a responder is started for the host name, then the service
 * description is built, checked and published through it. A failure at any of these steps is
 * logged as a warning and gives nullopt, leaving the caller to run unadvertised.
 */
#include "server/dnssd/advertise.hpp"

#include "core/log/log.hpp"
#include "server/dnssd/host_label.hpp"

namespace quillet::dnssd {

std::optional<Responder> advertise(std::string_view server_name, std::string_view server_id,
                                   std::uint16_t port, model::ServerMode mode) {
    const auto logger = log::get("dnssd");
    auto responder = Responder::start(advertised_host(server_name));
    if (!responder) {
        logger->warn("Bonjour unavailable error={}", responder.error());
        return std::nullopt;
    }
    const auto description = describe(server_name, server_id, port, mode);
    if (auto valid = check(description); !valid) {
        logger->warn("Bonjour service info error={}", valid.error());
        return std::nullopt;
    }
    if (auto registered = responder->publish(description); !registered) {
        logger->warn("Bonjour register error={}", registered.error());
        return std::nullopt;
    }
    logger->info("Bonjour: advertising _quillet._tcp name={} port={}", description.instance, port);
    // The responder sits inside the result object, so it must be moved out explicitly.
    return std::move(*responder);
}

}  // namespace quillet::dnssd
