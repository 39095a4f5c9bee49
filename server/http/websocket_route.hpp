#pragma once

#include <functional>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/http/blocking_pool.hpp"

namespace quillet::http {

// The route that turns an HTTP connection into a WebSocket session. Registered with
// `Router::add_websocket`; only the WebSocket code includes this header.
struct WebSocketRoute {
    // Takes the connection over: the TCP stream (its executor is the connection's strand), the
    // bytes already read past the request, and the request (the upgrade checks are the route's
    // own). Runs on a network thread and must not block: it starts its own asynchronous work and
    // returns. Blocking work (hub calls) goes to `pool`. The HTTP server forgets the connection:
    // its graceful stop does not wait for it; the sessions end when the runtime stops.
    std::function<void(boost::beast::tcp_stream stream, boost::beast::flat_buffer buffer,
                       boost::beast::http::request<boost::beast::http::string_body> request,
                       BlockingPool& pool)>
        accept;
};

}  // namespace quillet::http
