/*
 * Publishes one service and the addresses of its host over multicast DNS through Avahi. start()
 * sets up the server, a repeating address check and the poll thread; publish() stores the wanted
 * description and registers it at once when the server is running, otherwise the server's change
 * to running does so. Addresses and service sit in separate entry groups, so a new address or a
 * taken service name renews one group, while a taken host name renews both. Avahi's callbacks and
 * publish() share State under the poll's lock.
 */
#include "server/dnssd/responder.hpp"

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "core/log/log.hpp"
#include "lib/avahi/entry_group.hpp"
#include "lib/avahi/log.hpp"
#include "lib/avahi/names.hpp"
#include "lib/avahi/poll.hpp"
#include "lib/avahi/server.hpp"
#include "lib/avahi/string_list.hpp"
#include "server/dnssd/interface_addresses.hpp"

namespace quillet::dnssd {

namespace {

// How often the interface addresses are compared with the published ones.
constexpr std::chrono::milliseconds kAddressCheck{2000};

enum class Group { addresses, service };

}  // namespace

// Everything below runs on Avahi's poll thread, or on the caller's thread with the poll's lock
// held.
struct Responder::State {
    // Declared first, so that it goes last.
    avahi::ThreadedPoll poll;
    std::optional<avahi::Server> server;
    std::optional<avahi::EntryGroup> address_group;
    std::optional<avahi::EntryGroup> service_group;
    std::optional<avahi::Timeout> address_check;
    // Empty until publish() is called; until then the callbacks have nothing to register.
    std::optional<ServiceDescription> wanted;
    std::string host;      // as published; an alternative after a collision
    std::string instance;  // likewise
    // The addresses read at the last publication, against which check_addresses compares.
    std::vector<InterfaceAddress> published;

    explicit State(avahi::ThreadedPoll loop) : poll(std::move(loop)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        // Stopped first, so that no callback can run while the members are taken apart. The timer
        // and the server go next, while the poll they were made on still exists.
        poll.stop();
        address_check.reset();
        // Frees the entry groups with the server.
        server.reset();
    }

    // Needs `wanted` to be set, as it is whenever something is being published.
    std::string fqdn() const { return host + "." + wanted->domain; }

    bool running() const { return server && server->ref().state() == avahi::ServerState::running; }

    // Starts a group afresh; a group whose filling failed must be replaced, not reused.
    std::expected<avahi::EntryGroup*, std::string> fresh_group(Group which) {
        auto& group = which == Group::addresses ? address_group : service_group;
        // Frees the old group and its records before the same names are added again.
        group.reset();
        auto made = avahi::EntryGroup::create(
            server->ref(),
            [this, which](avahi::EntryGroupState state) { group_changed(which, state); });
        if (!made) return std::unexpected(made.error().message);
        group = std::move(*made);
        // Points into the optional, so it is good only until the same group is made afresh.
        return &*group;
    }

    std::expected<void, std::string> publish_addresses() {
        published = interface_addresses();
        auto group = fresh_group(Group::addresses);
        if (!group) return std::unexpected(group.error());
        const std::string name = fqdn();
        // Each address is registered on its own interface, under the one host name they share.
        for (const auto& entry : published) {
            if (auto added = (*group)->add_ipv4_address(entry.interface, entry.ipv4, name); !added)
                return std::unexpected(added.error().message);
        }
        // Without a usable interface there is nothing to commit. The list stays empty, so the
        // first address to appear counts as a change and is published by the next check.
        if (published.empty()) return {};
        if (auto committed = (*group)->commit(); !committed)
            return std::unexpected(committed.error().message);
        return {};
    }

    std::expected<void, std::string> publish_service() {
        auto group = fresh_group(Group::service);
        if (!group) return std::unexpected(group.error());
        avahi::StringList txt;
        for (const auto& [key, value] : wanted->txt)
            txt.add_pair(key, value);
        // The record stores the host name as it is now, so the service has to be published again
        // after the host is renamed.
        if (auto added = (*group)->add_service(instance, wanted->type, wanted->domain, fqdn(),
                                               wanted->port, txt);
            !added)
            return std::unexpected(added.error().message);
        if (auto committed = (*group)->commit(); !committed)
            return std::unexpected(committed.error().message);
        return {};
    }

    std::expected<void, std::string> publish_all() {
        // The service points at the host name that the addresses define, so they go first; an
        // error there leaves the service group as it was.
        if (auto addresses = publish_addresses(); !addresses) return addresses;
        return publish_service();
    }

    // For the callbacks, which have no caller to hand an error to; publish() returns its error
    // instead.
    void publish_logged(std::expected<void, std::string> (State::*what)()) {
        if (auto done = (this->*what)(); !done)
            log::get("dnssd")->warn("Bonjour register error={}", done.error());
    }

    // Empties the groups but keeps the objects; the next publication replaces them.
    void withdraw() {
        if (address_group) address_group->reset();
        if (service_group) service_group->reset();
    }

    // `server` is the one being made while avahi::Server::create runs, before `server` is set.
    void server_changed(avahi::ServerRef server_now, avahi::ServerState state) {
        switch (state) {
            case avahi::ServerState::running:
                // While Server::create is still running, `wanted` is empty too, so publishing
                // cannot reach the `server` that is not set yet.
                if (wanted) publish_logged(&State::publish_all);
                break;
            case avahi::ServerState::registering:
                // The records are taken back while the server registers its own name, and
                // published again by the change to running.
                withdraw();
                break;
            case avahi::ServerState::collision: {
                // The responder's own name; ours are in the groups. Re-registered once running.
                const std::string alternative =
                    avahi::alternative_host_name(server_now.host_name());
                (void)server_now.set_host_name(alternative);
                break;
            }
            case avahi::ServerState::failure:
                log::get("dnssd")->warn("Bonjour unavailable error={}",
                                        server_now.last_error().message);
                break;
            case avahi::ServerState::invalid:
                break;
        }
    }

    void group_changed(Group which, avahi::EntryGroupState state) {
        if (state == avahi::EntryGroupState::failure) {
            log::get("dnssd")->warn("Bonjour register error={}",
                                    server->ref().last_error().message);
            return;
        }
        if (state != avahi::EntryGroupState::collision) return;
        if (which == Group::addresses) {
            // Another machine has the host name: take the next one and point the service at it.
            host = avahi::alternative_host_name(host);
            log::get("dnssd")->info("Bonjour: host name in use on the network, now host={}",
                                    fqdn());
            publish_logged(&State::publish_all);
        } else {
            // For example "Den" becomes "Den #2". The addresses do not carry the instance name, so
            // only the service is published again. The new name is kept for later publications
            // until publish() sets another.
            instance = avahi::alternative_service_name(instance);
            log::get("dnssd")->info("Bonjour: service name in use on the network, now name={}",
                                    instance);
            publish_logged(&State::publish_service);
        }
    }

    void check_addresses() {
        // A change that happens while the server is not running is not lost, since going back to
        // running reads the addresses anew. The service needs no renewal, as the host name stays
        // the same.
        if (wanted && running() && interface_addresses() != published)
            publish_logged(&State::publish_addresses);
        // The timer has to be set again after each run, whether or not anything changed.
        address_check->again_in(kAddressCheck);
    }
};

Responder::Responder(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The moves and the destructor are defined here because unique_ptr needs the complete State to
// delete it.
Responder::Responder(Responder&&) noexcept = default;
Responder& Responder::operator=(Responder&&) noexcept = default;
Responder::~Responder() = default;

std::expected<Responder, std::string> Responder::start(std::string_view host) {
    avahi::forward_log();
    auto poll = avahi::ThreadedPoll::create();
    if (!poll)
        return std::unexpected("cannot make the responder's event loop: " + poll.error().message);
    auto state = std::make_unique<State>(std::move(*poll));

    avahi::ServerConfig config;
    const std::string own(host);
    // The responder's own name is never published (no address, host info or workstation
    // records of its own), but it must be valid for the responder to start.
    config.set_host_name(avahi::check_host_name(own) ? own : "quillet");
    config.set_use_ipv6(false);
    config.set_publish_aaaa_on_ipv4(false);
    config.set_publish_addresses(false);
    config.set_publish_hinfo(false);
    config.set_publish_workstation(false);
    config.set_publish_domain(false);
    // Matches interface_addresses(), which leaves out loopback as well.
    config.set_deny_interfaces(avahi::StringList{"lo"});
    // The callbacks keep this pointer. State lives on the heap, so it stays valid when the
    // Responder is moved.
    State* self = state.get();
    auto server = avahi::Server::create(
        state->poll, config, [self](avahi::ServerRef server_now, avahi::ServerState server_state) {
            self->server_changed(server_now, server_state);
        });
    if (!server) return std::unexpected(server.error().message);
    state->server = std::move(*server);

    auto check =
        avahi::Timeout::create(state->poll, kAddressCheck, [self] { self->check_addresses(); });
    if (!check) return std::unexpected(check.error().message);
    state->address_check = std::move(*check);
    // Started last: until then no callback runs on the poll thread, so State could be filled
    // without the lock.
    if (auto started = state->poll.start(); !started)
        return std::unexpected(started.error().message);
    return Responder(std::move(state));
}

std::expected<void, std::string> Responder::publish(const ServiceDescription& description) {
    // Keeps the callbacks out while the three fields change together, so none sees a new
    // description with an old name.
    std::scoped_lock lock(state_->poll);
    state_->wanted = description;
    // Starts again from the names asked for, dropping alternatives taken after earlier collisions.
    state_->host = description.host;
    state_->instance = description.instance;
    // When the server is not running yet, success means only that the description is stored;
    // errors from the later registration go to the log.
    if (state_->running()) return state_->publish_all();
    return {};
}

}  // namespace quillet::dnssd
