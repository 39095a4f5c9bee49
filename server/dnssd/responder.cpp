#include "server/dnssd/responder.hpp"

#include <avahi-common/address.h>
#include <avahi-common/alternative.h>
#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <avahi-core/core.h>
#include <avahi-core/log.h>
#include <avahi-core/publish.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <vector>

#include "core/log/log.hpp"
#include "server/dnssd/interface_addresses.hpp"

namespace quillet::dnssd {

namespace {

// How often the interface addresses are compared with the published ones.
constexpr unsigned kAddressCheckMs = 2000;

std::string avahi_text(int error) {
    return avahi_strerror(error);
}

// Avahi's own messages go to our log, below the level shown by default.
void forward_avahi_log(AvahiLogLevel level, const char* text) {
    const auto logger = log::get("dnssd");
    if (level <= AVAHI_LOG_WARN) {
        logger->debug("avahi warning: {}", text);
    } else {
        logger->trace("avahi: {}", text);
    }
}

// Takes an avahi_malloc'd text.
std::string take(char* text) {
    std::string copy = text != nullptr ? text : "";
    avahi_free(text);
    return copy;
}

}  // namespace

// Everything below runs on Avahi's poll thread, or on the caller's thread with the poll's lock
// held.
struct Responder::State {
    AvahiThreadedPoll* poll = nullptr;
    AvahiServer* server = nullptr;
    AvahiSEntryGroup* address_group = nullptr;
    AvahiSEntryGroup* service_group = nullptr;
    AvahiTimeout* address_check = nullptr;
    std::optional<ServiceDescription> wanted;
    std::string host;      // as published; an alternative after a collision
    std::string instance;  // likewise
    std::vector<InterfaceAddress> published;

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        if (poll == nullptr) return;
        avahi_threaded_poll_stop(poll);
        if (address_check != nullptr) avahi_threaded_poll_get(poll)->timeout_free(address_check);
        // Frees the entry groups with the server.
        if (server != nullptr) avahi_server_free(server);
        avahi_threaded_poll_free(poll);
    }

    std::string fqdn() const { return host + "." + wanted->domain; }

    bool running() const {
        return server != nullptr && avahi_server_get_state(server) == AVAHI_SERVER_RUNNING;
    }

    // Starts a group afresh; a group whose filling failed must be replaced, not reused.
    std::expected<AvahiSEntryGroup*, std::string> fresh_group(AvahiSEntryGroup*& group) {
        if (group != nullptr) {
            avahi_s_entry_group_free(group);
            group = nullptr;
        }
        group = avahi_s_entry_group_new(server, &State::group_changed, this);
        if (group == nullptr) return std::unexpected(avahi_text(avahi_server_errno(server)));
        return group;
    }

    std::expected<void, std::string> publish_addresses() {
        published = interface_addresses();
        auto group = fresh_group(address_group);
        if (!group) return std::unexpected(group.error());
        const std::string name = fqdn();
        for (const auto& entry : published) {
            AvahiAddress address{};
            address.proto = AVAHI_PROTO_INET;
            address.data.ipv4.address = entry.ipv4;
            // No reverse (PTR) record: the machine's own responder, if any, owns those.
            const int added =
                avahi_server_add_address(server, *group, entry.interface, AVAHI_PROTO_INET,
                                         AVAHI_PUBLISH_NO_REVERSE, name.c_str(), &address);
            if (added < 0) return std::unexpected(avahi_text(added));
        }
        if (published.empty()) return {};
        if (const int committed = avahi_s_entry_group_commit(*group); committed < 0)
            return std::unexpected(avahi_text(committed));
        return {};
    }

    std::expected<void, std::string> publish_service() {
        auto group = fresh_group(service_group);
        if (!group) return std::unexpected(group.error());
        // Avahi keeps a TXT list newest first and writes it out in reverse, so adding the items
        // in order puts them on the wire in order.
        AvahiStringList* txt = nullptr;
        for (const auto& [key, value] : wanted->txt)
            txt = avahi_string_list_add_pair(txt, key.c_str(), value.c_str());
        const std::string name = fqdn();
        const int added = avahi_server_add_service_strlst(
            server, *group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags{},
            instance.c_str(), wanted->type.c_str(), wanted->domain.c_str(), name.c_str(),
            wanted->port, txt);
        avahi_string_list_free(txt);
        if (added < 0) return std::unexpected(avahi_text(added));
        if (const int committed = avahi_s_entry_group_commit(*group); committed < 0)
            return std::unexpected(avahi_text(committed));
        return {};
    }

    std::expected<void, std::string> publish_all() {
        if (auto addresses = publish_addresses(); !addresses) return addresses;
        return publish_service();
    }

    void publish_logged(std::expected<void, std::string> (State::*what)()) {
        if (auto done = (this->*what)(); !done)
            log::get("dnssd")->warn("Bonjour register error={}", done.error());
    }

    void withdraw() {
        if (address_group != nullptr) avahi_s_entry_group_reset(address_group);
        if (service_group != nullptr) avahi_s_entry_group_reset(service_group);
    }

    static void server_changed(AvahiServer* server, AvahiServerState state, void* data) {
        auto& self = *static_cast<State*>(data);
        // This can run inside avahi_server_new, before it has returned the server.
        self.server = server;
        switch (state) {
            case AVAHI_SERVER_RUNNING:
                if (self.wanted) self.publish_logged(&State::publish_all);
                break;
            case AVAHI_SERVER_REGISTERING:
                self.withdraw();
                break;
            case AVAHI_SERVER_COLLISION: {
                // The responder's own name; ours are in the groups. Re-registered once running.
                const std::string alternative =
                    take(avahi_alternative_host_name(avahi_server_get_host_name(server)));
                avahi_server_set_host_name(server, alternative.c_str());
                break;
            }
            case AVAHI_SERVER_FAILURE:
                log::get("dnssd")->warn("Bonjour unavailable error={}",
                                        avahi_text(avahi_server_errno(server)));
                break;
            case AVAHI_SERVER_INVALID:
                break;
        }
    }

    static void group_changed(AvahiServer* server, AvahiSEntryGroup* group,
                              AvahiEntryGroupState state, void* data) {
        auto& self = *static_cast<State*>(data);
        if (state == AVAHI_ENTRY_GROUP_FAILURE) {
            log::get("dnssd")->warn("Bonjour register error={}",
                                    avahi_text(avahi_server_errno(server)));
            return;
        }
        if (state != AVAHI_ENTRY_GROUP_COLLISION) return;
        if (group == self.address_group) {
            // Another machine has the host name: take the next one and point the service at it.
            self.host = take(avahi_alternative_host_name(self.host.c_str()));
            log::get("dnssd")->info("Bonjour: host name in use on the network, now host={}",
                                    self.fqdn());
            self.publish_logged(&State::publish_all);
        } else if (group == self.service_group) {
            self.instance = take(avahi_alternative_service_name(self.instance.c_str()));
            log::get("dnssd")->info("Bonjour: service name in use on the network, now name={}",
                                    self.instance);
            self.publish_logged(&State::publish_service);
        }
    }

    static void check_addresses(AvahiTimeout* timeout, void* data) {
        auto& self = *static_cast<State*>(data);
        if (self.wanted && self.running() && interface_addresses() != self.published)
            self.publish_logged(&State::publish_addresses);
        timeval next{};
        avahi_threaded_poll_get(self.poll)->timeout_update(
            timeout, avahi_elapse_time(&next, kAddressCheckMs, 0));
    }
};

Responder::Responder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;
Responder::~Responder() = default;

std::expected<Responder, std::string> Responder::start(std::string_view host) {
    avahi_set_log_function(forward_avahi_log);
    auto state = std::make_unique<State>();
    state->poll = avahi_threaded_poll_new();
    if (state->poll == nullptr) {
        return std::unexpected("cannot make the responder's event loop: " +
                               std::generic_category().message(errno));
    }

    AvahiServerConfig config;
    avahi_server_config_init(&config);
    const std::string own(host);
    // The responder's own name is never published (no address, host info or workstation
    // records of its own), but it must be valid for the responder to start.
    config.host_name =
        avahi_strdup(avahi_is_valid_host_name(own.c_str()) ? own.c_str() : "quillet");
    config.use_ipv6 = 0;
    config.publish_aaaa_on_ipv4 = 0;
    config.publish_addresses = 0;
    config.publish_hinfo = 0;
    config.publish_workstation = 0;
    config.publish_domain = 0;
    config.deny_interfaces = avahi_string_list_new("lo", nullptr);
    int error = 0;
    AvahiServer* server = avahi_server_new(avahi_threaded_poll_get(state->poll), &config,
                                           &State::server_changed, state.get(), &error);
    avahi_server_config_free(&config);
    if (server == nullptr) {
        // The state callback may have seen the server before avahi_server_new freed it.
        state->server = nullptr;
        return std::unexpected(avahi_text(error));
    }
    state->server = server;

    timeval first{};
    state->address_check = avahi_threaded_poll_get(state->poll)
                               ->timeout_new(avahi_threaded_poll_get(state->poll),
                                             avahi_elapse_time(&first, kAddressCheckMs, 0),
                                             &State::check_addresses, state.get());
    if (const int started = avahi_threaded_poll_start(state->poll); started < 0)
        return std::unexpected(avahi_text(started));
    return Responder(std::move(state));
}

std::expected<void, std::string> Responder::publish(const ServiceDescription& description) {
    avahi_threaded_poll_lock(state_->poll);
    state_->wanted = description;
    state_->host = description.host;
    state_->instance = description.instance;
    std::expected<void, std::string> published;
    if (state_->running()) published = state_->publish_all();
    avahi_threaded_poll_unlock(state_->poll);
    return published;
}

}  // namespace quillet::dnssd
