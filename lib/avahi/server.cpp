/*
 * Runs Avahi's responder behind a move-only handle. A ServerConfig is filled first, then
 * Server::create starts the server on a loop with a ServerCore as callback data, and state_changed
 * passes state changes on with a ServerRef to that core. The Server keeps the core alive, while
 * entry groups hold weak pointers that expire with it.
 */
#include "lib/avahi/server.hpp"

#include <avahi-common/malloc.h>

#include "lib/avahi/server_core.hpp"

namespace quillet::avahi {

namespace {

// The invalid case shares the final return with any value outside the enumeration.
ServerState state_of(AvahiServerState state) {
    switch (state) {
        case AVAHI_SERVER_REGISTERING:
            return ServerState::registering;
        case AVAHI_SERVER_RUNNING:
            return ServerState::running;
        case AVAHI_SERVER_COLLISION:
            return ServerState::collision;
        case AVAHI_SERVER_FAILURE:
            return ServerState::failure;
        case AVAHI_SERVER_INVALID:
            break;
    }
    return ServerState::invalid;
}

void state_changed(AvahiServer* server, AvahiServerState state, void* data) {
    auto& core = *static_cast<ServerCore*>(data);
    // This can run inside avahi_server_new, before it has returned the server.
    core.server = server;
    // A copy, so that the callback may destroy the server.
    const auto on_state = core.on_state;
    // Nothing may use core after this call, since the callback may have freed it.
    if (on_state) on_state(ServerRef(&core), state_of(state));
}

}  // namespace

void ServerConfig::Free::operator()(AvahiServerConfig* config) const {
    // Frees the strings and lists inside the configuration but not the struct, which came from new
    // and is deleted separately.
    avahi_server_config_free(config);
    delete config;
}

ServerConfig::ServerConfig() : config_(new AvahiServerConfig{}) {
    avahi_server_config_init(config_.get());
}

void ServerConfig::set_host_name(const std::string& name) {
    // The old name is freed first. The new one must come from Avahi's allocator, because
    // avahi_server_config_free will release it.
    avahi_free(config_->host_name);
    config_->host_name = avahi_strdup(name.c_str());
}

void ServerConfig::set_use_ipv6(bool use) {
    config_->use_ipv6 = use ? 1 : 0;
}

void ServerConfig::set_publish_aaaa_on_ipv4(bool publish) {
    config_->publish_aaaa_on_ipv4 = publish ? 1 : 0;
}

void ServerConfig::set_publish_addresses(bool publish) {
    config_->publish_addresses = publish ? 1 : 0;
}

void ServerConfig::set_publish_hinfo(bool publish) {
    config_->publish_hinfo = publish ? 1 : 0;
}

void ServerConfig::set_publish_workstation(bool publish) {
    config_->publish_workstation = publish ? 1 : 0;
}

void ServerConfig::set_publish_domain(bool publish) {
    config_->publish_domain = publish ? 1 : 0;
}

void ServerConfig::set_deny_interfaces(StringList names) {
    // Replaces the earlier list rather than adding to it. The configuration takes over ownership,
    // and an empty StringList leaves null here.
    avahi_string_list_free(config_->deny_interfaces);
    config_->deny_interfaces = names.release();
}

ServerState ServerRef::state() const {
    return state_of(avahi_server_get_state(core_->server));
}

Error ServerRef::last_error() const {
    return Error::of(avahi_server_errno(core_->server));
}

std::string ServerRef::host_name() const {
    const char* name = avahi_server_get_host_name(core_->server);
    return name != nullptr ? name : "";
}

Result<void> ServerRef::set_host_name(const std::string& name) {
    if (const int set = avahi_server_set_host_name(core_->server, name.c_str()); set < 0)
        return std::unexpected(Error::of(set));
    return {};
}

Result<Server> Server::create(ThreadedPoll& poll, const ServerConfig& config,
                              StateChanged on_state) {
    auto core = std::make_shared<ServerCore>();
    // Must be set before avahi_server_new, which can already call state_changed.
    core->on_state = std::move(on_state);
    // Receives the reason for a failure, as there is then no server to ask for its last error.
    int error = 0;
    // Avahi copies the configuration, so config need not outlive this call.
    AvahiServer* server =
        avahi_server_new(poll.api(), &config.get(), &state_changed, core.get(), &error);
    if (server == nullptr) return std::unexpected(Error::of(error));
    core->server = server;
    return Server(std::move(core));
}

Server::Server(std::shared_ptr<ServerCore> core) : core_(std::move(core)) {}
Server::Server(Server&&) noexcept = default;

Server& Server::operator=(Server&& other) noexcept {
    if (this != &other) {
        // Takes the old server so that ~Server frees it at the end of this block. A defaulted
        // assignment would release the core without calling avahi_server_free.
        Server dropped(std::move(*this));
        core_ = std::move(other.core_);
    }
    return *this;
}

Server::~Server() {
    // A moved-from Server has no core and nothing to free.
    if (core_ == nullptr) return;
    // The core is still held during this call and released after the body; only then do the entry
    // groups see their owner as expired.
    avahi_server_free(core_->server);
    core_->server = nullptr;
}

}  // namespace quillet::avahi
