#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "server/dnssd/service_description.hpp"

namespace quillet::dnssd {

// An mDNS/DNS-SD responder inside the process (Avahi's embeddable core, no daemon), answering on
// its own thread over IPv4 on every interface but loopback. It publishes one service and the
// A records of its host name itself, one per interface address, and renews them when the
// addresses change; with its own address records it coexists with an avahi-daemon on the same
// machine, which keeps the machine's name and reverse records. Names taken by another machine
// are replaced by Avahi's alternatives ("quillet-x-2", "Name #2"). Destroying it stops the thread
// and frees the responder. Move-only; publish is called from any one thread.
class Responder {
  public:
    static std::expected<Responder, std::string> start(std::string_view host);

    Responder(Responder&&) noexcept;
    Responder& operator=(Responder&&) noexcept;
    ~Responder();

    // Registers the service and the host's addresses now, or, while the responder is still
    // claiming its own name, as soon as it is ready.
    std::expected<void, std::string> publish(const ServiceDescription& description);

    struct State;

  private:
    explicit Responder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quillet::dnssd
