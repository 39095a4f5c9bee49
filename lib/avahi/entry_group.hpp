#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "lib/avahi/error.hpp"
#include "lib/avahi/server.hpp"
#include "lib/avahi/string_list.hpp"

namespace quillet::avahi {

// What an entry group's records are doing; Avahi's entry group states.
enum class EntryGroupState { uncommitted, registering, established, collision, failure };

// Records published together on a server: filled, then committed, and withdrawn together (after
// a collision, Avahi withdraws them itself). Used under the rules of the server's loop.
// Move-only; destroying it withdraws and frees the records, unless its server is gone already.
class EntryGroup {
  public:
    // Called on the loop's thread each time the state changes. It may destroy the group.
    using StateChanged = std::function<void(EntryGroupState)>;

    static Result<EntryGroup> create(ServerRef server, StateChanged on_state);

    EntryGroup(EntryGroup&&) noexcept;
    EntryGroup& operator=(EntryGroup&&) noexcept;
    ~EntryGroup();

    // An A record from `name` (a host name with its domain) to `ipv4` (network byte order) on
    // one interface, by index. No reverse (PTR) record: the machine's own responder, if any, owns
    // those.
    Result<void> add_ipv4_address(int interface, std::uint32_t ipv4, const std::string& name);
    // A service on every interface and protocol: its PTR, SRV and TXT records, with the TXT
    // items in the list's order.
    Result<void> add_service(const std::string& instance, const std::string& type,
                             const std::string& domain, const std::string& host, std::uint16_t port,
                             const StringList& txt);
    Result<void> commit();
    // Withdraws every record and makes the group empty and uncommitted.
    void reset();

    struct Core;

  private:
    explicit EntryGroup(std::unique_ptr<Core> core);
    std::unique_ptr<Core> core_;
};

}  // namespace quillet::avahi
