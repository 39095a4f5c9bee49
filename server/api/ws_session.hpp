#pragma once

#include <memory>

#include "server/http/websocket_route.hpp"
#include "server/zones/hub.hpp"

namespace quillet::api::ws {

// The route of GET /ws: checks the upgrade request and runs one session per connection. A
// session greets the client with every zone's state, hands each client message to the hub and
// forwards the hub's broadcasts and, once the client said `player.hello`, the messages for its
// player. Connections are numbered from 1, process-wide.
//
// Client messages are handled one at a time, each until its `error` reply (if any) is written,
// so a client that does not read its replies is not read either. A client that falls behind keeps
// only the newest 256 broadcasts and the newest 256 messages for its player.
std::shared_ptr<const http::WebSocketRoute> route(std::shared_ptr<zones::Hub> hub);

}  // namespace quillet::api::ws
