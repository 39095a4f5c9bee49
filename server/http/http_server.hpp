#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/http/blocking_pool.hpp"
#include "server/http/route_table.hpp"

namespace quillet::http {

struct ServerOptions {
    // When bound to loopback only: refuse requests whose Host is not "localhost" or an IP literal,
    // so a web page cannot reach the server through a name of its own that resolves to this
    // computer.
    bool local_hosts_only = false;
    // How long a graceful stop lets requests in progress finish before it closes them.
    std::chrono::milliseconds grace = std::chrono::seconds(10);
};

// The HTTP/1.1 server: accepts connections on the network threads (whoever runs `io`), reads each
// request, routes it and runs its handler on the blocking pool, then writes the reply (a streamed
// body chunk by chunk, each chunk read on the blocking pool). Keep-alive; HEAD is GET without the
// body.
class HttpServer {
  public:
    // Binds and listens; the error is the system's text.
    static std::expected<std::unique_ptr<HttpServer>, std::string> bind(
        boost::asio::io_context& io, BlockingPool& pool, const boost::asio::ip::tcp::endpoint& at,
        ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    boost::asio::ip::tcp::endpoint local_endpoint() const;

    // Starts accepting and serving with `router`.
    void serve(std::shared_ptr<const Router> router);

    // Graceful stop, from any thread: stop accepting at once, close idle connections, let requests
    // in progress finish within the grace time, then close what is left. `stopped` runs (on a
    // network thread) once every HTTP connection has closed.
    void stop(std::function<void()> stopped);

    struct Impl;

  private:
    explicit HttpServer(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> impl_;
};

}  // namespace quillet::http
