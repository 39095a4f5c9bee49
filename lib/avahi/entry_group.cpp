/*
 * Publishes sets of records through an Avahi server and turns negative results of the C calls into
 * an Error. EntryGroup::create allocates a Core whose address Avahi keeps as callback data, so
 * moving an EntryGroup moves just the pointer and the address stays valid. Records are added first
 * and go out at commit; state changes then come back through Core::state_changed to the caller's
 * callback.
 */
#include "lib/avahi/entry_group.hpp"

#include <avahi-common/address.h>
#include <avahi-core/publish.h>

#include "lib/avahi/server_core.hpp"

namespace quillet::avahi {

namespace {

// The uncommitted case shares the final return with any value outside the enumeration.
EntryGroupState state_of(AvahiEntryGroupState state) {
    switch (state) {
        case AVAHI_ENTRY_GROUP_REGISTERING:
            return EntryGroupState::registering;
        case AVAHI_ENTRY_GROUP_ESTABLISHED:
            return EntryGroupState::established;
        case AVAHI_ENTRY_GROUP_COLLISION:
            return EntryGroupState::collision;
        case AVAHI_ENTRY_GROUP_FAILURE:
            return EntryGroupState::failure;
        case AVAHI_ENTRY_GROUP_UNCOMMITED:
            break;
    }
    return EntryGroupState::uncommitted;
}

Result<void> checked(int result) {
    if (result < 0) return std::unexpected(Error::of(result));
    return {};
}

}  // namespace

struct EntryGroup::Core {
    // The server frees its groups with itself; a group outliving it has nothing left to free.
    std::weak_ptr<ServerCore> owner;
    AvahiServer* server = nullptr;
    AvahiSEntryGroup* group = nullptr;
    StateChanged on_state;

    Core() = default;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;
    ~Core() {
        // The group is null when create failed to make one. The owner expires once the Server has
        // released its core, after Avahi has freed the groups.
        if (group != nullptr && !owner.expired()) avahi_s_entry_group_free(group);
    }

    static void state_changed(AvahiServer*, AvahiSEntryGroup*, AvahiEntryGroupState state,
                              void* data) {
        // A copy, so that the callback may destroy the group.
        const auto on_state = static_cast<Core*>(data)->on_state;
        if (on_state) on_state(state_of(state));
    }
};

Result<EntryGroup> EntryGroup::create(ServerRef server, StateChanged on_state) {
    auto core = std::make_unique<Core>();
    ServerCore* owner = server.core();
    // Needs the core to be held by a shared_ptr, as Server::create does.
    core->owner = owner->weak_from_this();
    // Already set when a server's state callback creates the group during start-up, because that
    // callback's wrapper stores the server first.
    core->server = owner->server;
    core->on_state = std::move(on_state);
    core->group = avahi_s_entry_group_new(core->server, &Core::state_changed, core.get());
    if (core->group == nullptr) return std::unexpected(server.last_error());
    return EntryGroup(std::move(core));
}

EntryGroup::EntryGroup(std::unique_ptr<Core> core) : core_(std::move(core)) {}
// Defaulted here because unique_ptr needs the complete Core to delete it. Move assignment frees
// the group held before.
EntryGroup::EntryGroup(EntryGroup&&) noexcept = default;
EntryGroup& EntryGroup::operator=(EntryGroup&&) noexcept = default;
EntryGroup::~EntryGroup() = default;

Result<void> EntryGroup::add_ipv4_address(int interface, std::uint32_t ipv4,
                                          const std::string& name) {
    AvahiAddress address{};
    address.proto = AVAHI_PROTO_INET;
    address.data.ipv4.address = ipv4;
    return checked(avahi_server_add_address(core_->server, core_->group, interface,
                                            AVAHI_PROTO_INET, AVAHI_PUBLISH_NO_REVERSE,
                                            name.c_str(), &address));
}

Result<void> EntryGroup::add_service(const std::string& instance, const std::string& type,
                                     const std::string& domain, const std::string& host,
                                     std::uint16_t port, const StringList& txt) {
    // The list stays owned by txt, and is null when there are no items.
    return checked(avahi_server_add_service_strlst(
        core_->server, core_->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags{},
        instance.c_str(), type.c_str(), domain.c_str(), host.c_str(), port, txt.get()));
}

Result<void> EntryGroup::commit() {
    // Success means that registration has begun; whether the names are established or collide
    // arrives later through the state callback.
    return checked(avahi_s_entry_group_commit(core_->group));
}

void EntryGroup::reset() {
    // The Avahi group itself survives, so it can be filled and committed again, for example under
    // an alternative name.
    avahi_s_entry_group_reset(core_->group);
}

}  // namespace quillet::avahi
