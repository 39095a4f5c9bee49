#include "server/dnssd/service_description.hpp"

#include <avahi-common/domain.h>
#include <avahi-common/error.h>

#include "server/dnssd/host_label.hpp"

namespace quillet::dnssd {

namespace {

constexpr const char* kApiVersion = "1";
constexpr const char* kProductVersion = "0.2.1";

// One TXT item is a length byte followed by "key=value".
constexpr std::size_t kTxtItemMax = 255;

std::string_view mode_text(model::ServerMode mode) {
    return mode == model::ServerMode::nas ? "nas" : "local";
}

std::unexpected<std::string> refused(int avahi_error, std::string_view what) {
    return std::unexpected(std::string(avahi_strerror(avahi_error)) + ": " + std::string(what));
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
    if (!avahi_is_valid_service_name(description.instance.c_str()))
        return refused(AVAHI_ERR_INVALID_SERVICE_NAME, description.instance);
    if (!avahi_is_valid_service_type_strict(description.type.c_str()))
        return refused(AVAHI_ERR_INVALID_SERVICE_TYPE, description.type);
    if (!avahi_is_valid_domain_name(description.domain.c_str()))
        return refused(AVAHI_ERR_INVALID_DOMAIN_NAME, description.domain);
    const std::string fqdn = description.host + "." + description.domain;
    if (!avahi_is_valid_host_name(description.host.c_str()) || !avahi_is_valid_fqdn(fqdn.c_str()))
        return refused(AVAHI_ERR_INVALID_HOST_NAME, fqdn);
    for (const auto& [key, value] : description.txt) {
        if (key.size() + 1 + value.size() > kTxtItemMax)
            return refused(AVAHI_ERR_INVALID_RECORD, key);
    }
    return {};
}

}  // namespace quillet::dnssd
