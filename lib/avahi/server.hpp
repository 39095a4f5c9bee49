#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/avahi/error.hpp"
#include "lib/avahi/poll.hpp"
#include "lib/avahi/string_list.hpp"

struct AvahiServerConfig;

namespace quillet::avahi {

// What a server is doing; Avahi's server states.
enum class ServerState { invalid, registering, running, collision, failure };

// How a server starts: Avahi's defaults until changed. Move-only.
class ServerConfig {
  public:
    ServerConfig();

    // The responder's own host name (one label); it must be valid for the server to start.
    void set_host_name(const std::string& name);
    void set_use_ipv6(bool use);
    // Whether the server publishes records of its own host: the AAAA records over IPv4, its
    // addresses, HINFO, the workstation service and the browse domain.
    void set_publish_aaaa_on_ipv4(bool publish);
    void set_publish_addresses(bool publish);
    void set_publish_hinfo(bool publish);
    void set_publish_workstation(bool publish);
    void set_publish_domain(bool publish);
    // Interfaces the server leaves alone, by name.
    void set_deny_interfaces(StringList names);

    // Avahi's configuration, for the objects of this layer.
    const AvahiServerConfig& get() const { return *config_; }

  private:
    struct Free {
        void operator()(AvahiServerConfig* config) const;
    };
    std::unique_ptr<AvahiServerConfig, Free> config_;
};

struct ServerCore;

// A server as its callbacks and entry groups see it; valid while the server lives, and used
// under the rules of its loop (see ThreadedPoll).
class ServerRef {
  public:
    explicit ServerRef(ServerCore* core) : core_(core) {}

    ServerState state() const;
    // The error of the server's last failed call.
    Error last_error() const;
    // The responder's own host name, as it is now.
    std::string host_name() const;
    Result<void> set_host_name(const std::string& name);

    ServerCore* core() const { return core_; }

  private:
    ServerCore* core_;
};

// Avahi's mDNS/DNS-SD responder on a loop. Move-only; destroying it frees its entry groups (any
// EntryGroup handle left over then does nothing when destroyed). The loop must outlive it and be
// stopped, or locked, when it is destroyed.
class Server {
  public:
    // Called on the loop's thread each time the state changes, and also inside create, on the
    // caller's thread, for the states the server passes through while it starts.
    using StateChanged = std::function<void(ServerRef, ServerState)>;

    static Result<Server> create(ThreadedPoll& poll, const ServerConfig& config,
                                 StateChanged on_state);

    Server(Server&&) noexcept;
    Server& operator=(Server&&) noexcept;
    ~Server();

    ServerRef ref() const { return ServerRef(core_.get()); }

  private:
    explicit Server(std::shared_ptr<ServerCore> core);
    // Shared with the entry groups, which see through it whether the server is still there.
    std::shared_ptr<ServerCore> core_;
};

}  // namespace quillet::avahi
