/*
 * Builds the record the server advertises from its name, id, port and mode, and tests whether
 * Avahi's naming rules accept its parts. describe checks nothing and cannot report a failure, so a
 * description may hold parts that only check will refuse. check stops at the first refused part
 * and returns Avahi's message followed by the text at fault.
 */
#include "server/dnssd/service_description.hpp"

#include "lib/avahi/names.hpp"
#include "server/dnssd/host_label.hpp"

namespace quillet::dnssd {

namespace {

constexpr const char* kApiVersion = "1";
constexpr const char* kProductVersion = "0.2.1";

std::string_view mode_text(model::ServerMode mode) {
    return mode == model::ServerMode::nas ? "nas" : "local";
}

std::unexpected<std::string> refused(const avahi::Error& error, std::string_view what) {
    return std::unexpected(error.message + ": " + std::string(what));
}

}  // namespace

ServiceDescription describe(std::string_view server_name, std::string_view server_id,
                            std::uint16_t port, model::ServerMode mode) {
    ServiceDescription description;
    description.instance = std::string(server_name);
    description.host = advertised_host(server_name);
    description.port = port;
    description.txt = {{"api", kApiVersion},
                       {"mode", std::string(mode_text(mode))},
                       {"version", kProductVersion},
                       {"id", std::string(server_id)}};
    return description;
}

std::expected<void, std::string> check(const ServiceDescription& description) {
    if (auto valid = avahi::check_service_name(description.instance); !valid)
        return refused(valid.error(), description.instance);
    if (auto valid = avahi::check_service_type(description.type); !valid)
        return refused(valid.error(), description.type);
    if (auto valid = avahi::check_domain_name(description.domain); !valid)
        return refused(valid.error(), description.domain);
    // The host is tested alone and then joined with the domain, since a valid label can still make
    // an invalid full name. Either failure is reported with the full name, such as
    // "quillet-home.local".
    const std::string fqdn = description.host + "." + description.domain;
    auto valid_host = avahi::check_host_name(description.host);
    if (valid_host) valid_host = avahi::check_fqdn(fqdn);
    if (!valid_host) return refused(valid_host.error(), fqdn);
    // A refused item is named by its key alone, so an overlong id is reported as "id" and its long
    // value stays out of the message.
    for (const auto& [key, value] : description.txt) {
        if (auto valid = avahi::check_txt_item(key, value); !valid)
            return refused(valid.error(), key);
    }
    return {};
}

}  // namespace quillet::dnssd
