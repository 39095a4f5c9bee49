#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "server/http/blocking_pool.hpp"
#include "server/http/host_rule.hpp"
#include "server/http/route_table.hpp"

namespace quillet::http {

struct ServerOptions {
    // The Host names requests may give; a request with any other Host is refused with 403.
    HostRule hosts;
    // Time limits on clients, each closing the connection when it runs out: the whole request
    // header (from the connection's start, or on a kept-alive connection from the request's
    // first byte), each wait for more of a request body, and a kept-alive connection's wait for
    // its next request.
    std::chrono::milliseconds header_timeout = std::chrono::seconds(30);
    std::chrono::milliseconds body_timeout = std::chrono::seconds(30);
    std::chrono::milliseconds idle_timeout = std::chrono::seconds(60);
    // How long a graceful stop lets requests in progress finish before it closes them.
    std::chrono::milliseconds grace = std::chrono::seconds(10);
};

// A socket bound and listening before the server that serves it is made: connections that come
// meanwhile wait in the system's queue instead of being refused. Closed when dropped, unless a
// server took it. Move-only.
class ListeningSocket {
  public:
    // The error is the system's text.
    static std::expected<ListeningSocket, std::string> open(
        const boost::asio::ip::tcp::endpoint& at);
    ListeningSocket(ListeningSocket&& other) noexcept;
    ListeningSocket& operator=(ListeningSocket&& other) noexcept;
    ~ListeningSocket();

    // The address it listens at (with port 0, the port the system picked).
    boost::asio::ip::tcp::endpoint local_endpoint() const;

  private:
    friend class HttpServer;
    ListeningSocket(boost::asio::ip::tcp protocol, int handle)
        : protocol_(protocol), handle_(handle) {}

    boost::asio::ip::tcp protocol_;
    int handle_;
};

// The HTTP/1.1 server: accepts connections on the network threads (whoever runs `io`), reads each
// request, routes it and runs its handler on the blocking pool, then writes the reply (a streamed
// body chunk by chunk, each chunk read on the blocking pool). Keep-alive; HEAD is GET without the
// body. A request body is buffered as it arrives, up to its route's limit. A request that cannot
// be read as HTTP is answered 400, 414 or 431 with an empty body, then its connection is closed.
// When connections come near the descriptor limit (as it is at `bind`, less a reserve for files),
// or the process runs out of descriptors, the connections that have waited longest without a
// request in progress are closed to make room for new ones.
class HttpServer {
  public:
    // Binds and listens; the error is the system's text.
    static std::expected<std::unique_ptr<HttpServer>, std::string> bind(
        boost::asio::io_context& io, BlockingPool& pool, const boost::asio::ip::tcp::endpoint& at,
        ServerOptions options);
    // The same on a socket that listens already.
    static std::expected<std::unique_ptr<HttpServer>, std::string> bind(boost::asio::io_context& io,
                                                                        BlockingPool& pool,
                                                                        ListeningSocket listening,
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
