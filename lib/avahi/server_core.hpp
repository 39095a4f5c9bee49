#pragma once

#include <avahi-core/core.h>

#include <memory>

#include "lib/avahi/server.hpp"

// The server as the files of this layer see it.
namespace quillet::avahi {

struct ServerCore : std::enable_shared_from_this<ServerCore> {
    AvahiServer* server = nullptr;  // null once freed
    Server::StateChanged on_state;
};

}  // namespace quillet::avahi
