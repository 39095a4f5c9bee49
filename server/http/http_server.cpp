#include "server/http/http_server.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <map>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "core/io/file_descriptor.hpp"
#include "core/text/ascii.hpp"
#include "server/http/host_rule.hpp"
#include "server/http/on_pool.hpp"
#include "server/http/origin.hpp"
#include "server/http/task_failure.hpp"
#include "server/http/websocket_route.hpp"

namespace quillet::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t header_limit = 64 * 1024;
constexpr std::size_t target_limit = 16 * 1024;
constexpr std::size_t stream_chunk = 1024 * 1024;
// The most a known-length body grows by per read: its buffer follows what has arrived.
constexpr std::size_t body_read_step = 256 * 1024;
// Connections closed at once when the process has no descriptor left for a new one.
constexpr std::size_t eviction_batch = 32;
// Descriptors kept free of connections for the catalogue, music files and artwork.
constexpr std::size_t descriptor_reserve = 64;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

// How many connections may be open at once: the descriptor limit less a reserve for the files a
// request opens, so that a flood of connections does not make those fail.
std::size_t connection_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::size_t>::max();
    const auto descriptors = static_cast<std::size_t>(limit.rlim_cur);
    return descriptors > 2 * descriptor_reserve ? descriptors - descriptor_reserve
                                                : descriptors / 2;
}

bool is_writing_method(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH";
}

// A refusal of the request as a whole, before routing; none when it may go on.
std::optional<http::Reply> refuse_request(const bhttp::request<bhttp::empty_body>& request,
                                          const ServerOptions& options) {
    // With two, which one a proxy or a browser went by cannot be told.
    if (request.count(bhttp::field::host) > 1)
        return http::text_reply(400, "Bad Request: more than one Host header");
    if (request.count(bhttp::field::origin) > 1)
        return http::text_reply(400, "Bad Request: more than one Origin header");
    const auto host = request.find(bhttp::field::host);
    if (host == request.end() || !is_accepted_host(host->value(), options.hosts)) {
        return http::text_reply(403, "Forbidden: the Host header must name this computer");
    }
    // A browser names the page that sent a request in Origin; a write from any other site than
    // the server's own is refused, so a page elsewhere cannot change the library.
    const auto origin = request.find(bhttp::field::origin);
    if (origin != request.end() && is_writing_method(std::string_view(request.method_string())) &&
        !http::is_own_origin(origin->value(), request[bhttp::field::host])) {
        return http::text_reply(403, "Forbidden: cross-origin request");
    }
    return std::nullopt;
}

http::Request to_request(const bhttp::request<bhttp::empty_body>& head) {
    http::Request request;
    request.method = std::string(head.method_string());
    request.target = std::string(head.target());
    const std::size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    if (question != std::string::npos) request.query = request.target.substr(question + 1);
    for (const auto& field : head)
        request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    return request;
}

bool has_body(const bhttp::request<bhttp::empty_body>& head) {
    return head.chunked() ||
           (head.has_content_length() && head[bhttp::field::content_length] != "0");
}

// After refusing a body that is still arriving: stop sending, then read and drop what the client
// sends for a short while, so that closing does not reset the connection before the client has
// read the refusal.
asio::awaitable<void> discard_rest(beast::tcp_stream& stream) {
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    std::vector<char> scratch(64 * 1024);
    std::size_t dropped = 0;
    stream.expires_after(std::chrono::seconds(5));
    while (dropped < std::size_t{256} * 1024 * 1024) {
        auto [ec, n] = co_await stream.async_read_some(asio::buffer(scratch), use_tuple);
        if (ec) break;
        dropped += n;
    }
    stream.expires_never();
}

// The status for a request the parser refused; none when the client went away first (or the
// error is not the parser's). `line_read` tells whether the request line was complete.
std::optional<unsigned> status_for_parse_error(const boost::system::error_code& ec,
                                               bool line_read) {
    if (ec.category() != bhttp::make_error_code(bhttp::error::header_limit).category() ||
        ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message) {
        return std::nullopt;
    }
    if (ec != bhttp::error::header_limit) return 400;
    // Over the limit within the request line: the target is what is too long.
    return line_read ? 431 : 414;
}

// A body of a known length: what is already buffered, then the rest read from the socket, each
// read within the time limit. The buffer grows with what has arrived, not with what the header
// announced.
asio::awaitable<std::optional<std::string>> read_known_length(
    beast::tcp_stream& stream, beast::flat_buffer& buffer, std::uint64_t length,
    std::chrono::milliseconds time_limit) {
    const auto total = static_cast<std::size_t>(length);
    std::string body;
    const std::size_t have = std::min<std::size_t>(buffer.size(), total);
    body.resize(have);
    asio::buffer_copy(asio::buffer(body.data(), have), buffer.data());
    buffer.consume(have);
    while (body.size() < total) {
        const std::size_t filled = body.size();
        body.resize(filled + std::min(body_read_step, total - filled));
        stream.expires_after(time_limit);
        auto [ec, n] = co_await stream.async_read_some(
            asio::buffer(body.data() + filled, body.size() - filled), use_tuple);
        body.resize(filled + n);
        if (ec) co_return std::nullopt;
    }
    stream.expires_never();
    co_return body;
}

// A body of no known length (chunked), through the parser, each read within the time limit.
asio::awaitable<boost::system::error_code> read_parsed_body(
    beast::tcp_stream& stream, beast::flat_buffer& buffer,
    bhttp::request_parser<bhttp::string_body>& parser, std::chrono::milliseconds time_limit) {
    boost::system::error_code failed;
    while (!parser.is_done() && !failed) {
        stream.expires_after(time_limit);
        auto [ec, n] = co_await bhttp::async_read_some(stream, buffer, parser, use_tuple);
        failed = ec;
    }
    stream.expires_never();
    co_return failed;
}

// While corked, the socket sends only full packets: the header, the bytes before a file part and
// the file's first bytes leave together instead of as a small packet each.
void set_cork(tcp::socket& socket, bool on) {
    const int value = on ? 1 : 0;
    ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

// Sends from `file` at `offset` with sendfile until `length` bytes went, the socket's buffer is
// full (non-blocking socket) or sending fails; how many bytes went.
std::expected<std::uint64_t, std::string> send_from_file(int socket, int file, off_t& offset,
                                                         std::uint64_t length) {
    constexpr std::uint64_t most_per_call = std::uint64_t{1} << 30;
    std::uint64_t sent = 0;
    while (sent < length) {
        const ssize_t n =
            ::sendfile(socket, file, &offset,
                       static_cast<std::size_t>(std::min(length - sent, most_per_call)));
        if (n > 0) {
            sent += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // The file shrank since the reply's length was fixed: the body cannot be completed.
        if (n == 0) return std::unexpected(std::string("the file ended before the span did"));
        return std::unexpected(io::error_text(errno));
    }
    return sent;
}

http::Reply run_handler(const http::Handler& handler, const http::Request& request) {
    try {
        return handler(request);
    } catch (...) {
        return task_failure_reply(std::current_exception());
    }
}

}  // namespace

struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    // Between a request's header and the end of its reply; read when looking for idle
    // connections to close, from the acceptor's strand.
    std::atomic<bool> busy = false;
    // When it last became idle (steady clock), and whether it was chosen to be closed for room.
    std::atomic<std::chrono::steady_clock::rep> idle_since =
        std::chrono::steady_clock::now().time_since_epoch().count();
    std::atomic<bool> evicted = false;
    bool detached = false;  // handed over to a WebSocket session
    bool closed = false;
};

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    Impl(asio::io_context& io_context, BlockingPool& blocking, ServerOptions server_options)
        : io(io_context),
          pool(blocking),
          options(server_options),
          acceptor(asio::make_strand(io_context)),
          grace_timer(acceptor.get_executor()) {}

    asio::io_context& io;
    BlockingPool& pool;
    ServerOptions options;
    std::size_t max_connections = connection_limit();
    tcp::acceptor acceptor;
    asio::steady_timer grace_timer;
    std::shared_ptr<const Router> router;

    std::mutex mutex;
    std::uint64_t next_id = 1;
    std::map<std::uint64_t, std::shared_ptr<Connection>> connections;
    bool stopping = false;
    std::function<void()> on_stopped;

    asio::awaitable<void> accept_loop();
    asio::awaitable<void> session(std::uint64_t id, std::shared_ptr<Connection> connection);
    asio::awaitable<bool> write_reply(Connection& connection, const http::Request& request,
                                      http::Reply reply, bool keep_alive);
    asio::awaitable<bool> send_file_part(beast::tcp_stream& stream, http::BodySource& source,
                                         http::BodySource::FileRange file);
    void forget(std::uint64_t id);
    void close_connection(const std::shared_ptr<Connection>& connection, bool only_idle);
    // Closes up to `count` idle connections, those idle longest first; how many were chosen.
    std::size_t close_oldest_idle(std::size_t count);
    bool is_stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

asio::awaitable<void> HttpServer::Impl::accept_loop() {
    auto self = shared_from_this();
    for (;;) {
        auto [ec, socket] = co_await acceptor.async_accept(asio::make_strand(io), use_tuple);
        if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
        if (ec) {
            // Out of descriptors: idle connections make room for the new one, so that clients
            // that merely hold sockets open cannot lock everyone else out. Otherwise wait a
            // moment instead of spinning.
            const bool no_descriptors = ec == asio::error::no_descriptors ||
                                        ec == boost::system::errc::too_many_files_open_in_system;
            if (no_descriptors && close_oldest_idle(eviction_batch) > 0) {
                // The closes run on the connections' strands; let them go first.
                co_await asio::post(acceptor.get_executor(), asio::use_awaitable);
                continue;
            }
            asio::steady_timer pause(acceptor.get_executor(), std::chrono::milliseconds(50));
            co_await pause.async_wait(use_tuple);
            continue;
        }
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        auto connection = std::make_shared<Connection>(std::move(socket));
        std::uint64_t id = 0;
        bool over_limit = false;
        {
            std::lock_guard lock(mutex);
            if (stopping) co_return;
            id = next_id++;
            connections.emplace(id, connection);
            over_limit = connections.size() > max_connections;
        }
        if (over_limit) close_oldest_idle(eviction_batch);
        asio::co_spawn(connection->stream.get_executor(), session(id, connection), asio::detached);
    }
}

asio::awaitable<void> HttpServer::Impl::session(std::uint64_t id,
                                                std::shared_ptr<Connection> connection) {
    auto self = shared_from_this();
    auto& stream = connection->stream;
    beast::flat_buffer buffer;
    try {
        for (bool first = true;; first = false) {
            connection->busy = false;
            connection->idle_since = std::chrono::steady_clock::now().time_since_epoch().count();
            if (is_stopping() || connection->closed) break;
            bhttp::request_parser<bhttp::empty_body> head;
            head.header_limit(header_limit);
            // The route decides the body limit, once the header is known.
            head.body_limit(boost::none);
            if (!first && buffer.size() == 0) {
                // Kept alive: the next request has the idle limit to begin.
                stream.expires_after(options.idle_timeout);
                auto [ec, n] = co_await stream.async_read_some(buffer.prepare(4096), use_tuple);
                if (ec) break;
                buffer.commit(n);
            }
            stream.expires_after(options.header_timeout);
            auto [read_error, read_bytes] =
                co_await bhttp::async_read_header(stream, buffer, head, use_tuple);
            stream.expires_never();
            if (read_error) {
                // The parser takes the request line as soon as it is complete.
                const bool line_read = !head.get().target().empty();
                if (auto status = status_for_parse_error(read_error, line_read)) {
                    // Named, not temporaries: g++ 12 frees temporaries of a co_await twice.
                    const http::Request unread;
                    http::Reply refusal = http::empty_reply(*status);
                    if (co_await write_reply(*connection, unread, std::move(refusal), false))
                        co_await discard_rest(stream);
                }
                break;
            }
            connection->busy = true;
            const auto& header = head.get();
            bool keep_alive = header.keep_alive();
            http::Request request = to_request(header);

            std::optional<http::Reply> early;
            if (header.target().size() > target_limit) {
                early = http::empty_reply(414);
                keep_alive = false;
            } else {
                early = refuse_request(header, options);
            }
            const Router::Found* found = nullptr;
            Router::Match match;
            if (!early) {
                match = router->match(request.method, request.path);
                if (std::holds_alternative<Router::NotFound>(match)) {
                    early = http::empty_reply(404);
                } else if (auto* refused = std::get_if<Router::MethodNotAllowed>(&match)) {
                    early = http::empty_reply(405);
                    early->headers.emplace_back("Allow", refused->allow);
                } else if (auto* upgrade = std::get_if<Router::Upgrade>(&match)) {
                    bhttp::request_parser<bhttp::string_body> whole(std::move(head));
                    whole.body_limit(default_body_limit);
                    if (co_await read_parsed_body(stream, buffer, whole, options.body_timeout))
                        break;
                    connection->detached = true;
                    forget(id);
                    upgrade->route->accept(std::move(stream), std::move(buffer), whole.release(),
                                           pool);
                    co_return;
                } else {
                    found = &std::get<Router::Found>(match);
                }
            }

            if (early) {
                // The body of a refused request is not read; the connection cannot go on after it.
                if (has_body(header)) keep_alive = false;
                if (!co_await write_reply(*connection, request, std::move(*early), keep_alive))
                    break;
                if (!keep_alive) break;
                continue;
            }

            request.path_params = found->params;
            request.path_names = found->names;
            bhttp::request_parser<bhttp::string_body> whole(std::move(head));
            whole.body_limit(found->body_limit);
            std::optional<http::Reply> refused_body;
            bool body_read = false;
            if (!whole.is_done()) {
                const auto length = whole.content_length();
                if (length && *length > found->body_limit) {
                    refused_body = http::text_reply(
                        413, "Failed to buffer the request body: length limit exceeded");
                } else {
                    const auto expect = whole.get().find(bhttp::field::expect);
                    if (expect != whole.get().end() &&
                        text::equal_ignoring_ascii_case(expect->value(), "100-continue")) {
                        static constexpr std::string_view go_on = "HTTP/1.1 100 Continue\r\n\r\n";
                        auto [ec, n] =
                            co_await asio::async_write(stream, asio::buffer(go_on), use_tuple);
                        if (ec) break;
                    }
                    if (length && !whole.chunked()) {
                        // A known length is read straight into the body, in as few reads as the
                        // socket allows; the parser's small steps are for chunked bodies.
                        auto body = co_await read_known_length(stream, buffer, *length,
                                                               options.body_timeout);
                        // The connection failed or stalled: nobody is left to answer.
                        if (!body) break;
                        request.body = std::move(*body);
                        body_read = true;
                    } else {
                        const auto ec =
                            co_await read_parsed_body(stream, buffer, whole, options.body_timeout);
                        if (ec == bhttp::error::body_limit) {
                            refused_body = http::text_reply(
                                413, "Failed to buffer the request body: length limit exceeded");
                        } else if (status_for_parse_error(ec, true)) {
                            // Chunks that are not chunks.
                            refused_body = http::text_reply(
                                400, "Failed to buffer the request body: " + ec.message());
                        } else if (ec) {
                            break;  // the connection failed: nobody is left to answer
                        }
                    }
                }
            }
            if (refused_body) {
                if (co_await write_reply(*connection, request, std::move(*refused_body), false))
                    co_await discard_rest(stream);
                break;
            }
            if (!body_read) request.body = std::move(whole.get().body());

            std::optional<http::Reply> reply;
            if (found->quick) reply = (*found->quick)(request);
            if (!reply) {
                const http::Handler& handler = *found->handler;
                reply = co_await on_pool(
                    pool, [&handler, &request] { return run_handler(handler, request); });
            }
            if (!co_await write_reply(*connection, request, std::move(*reply), keep_alive)) break;
            if (!keep_alive) break;
        }
    } catch (...) {
        // A failure of this connection alone; the server goes on.
    }
    if (!connection->detached) {
        boost::system::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.close();
        forget(id);
    }
}

asio::awaitable<bool> HttpServer::Impl::write_reply(Connection& connection,
                                                    const http::Request& request, http::Reply reply,
                                                    bool keep_alive) {
    auto& stream = connection.stream;
    const bool head_only = request.method == "HEAD";
    bhttp::response<bhttp::string_body> response;
    response.result(reply.status);
    response.version(11);
    for (auto& [name, value] : reply.headers)
        response.insert(name, value);
    const std::uint64_t length =
        reply.stream ? reply.content_length.value_or(0) : reply.body.size();
    const bool bodiless_status = reply.status == 204 || reply.status == 304 || reply.status < 200;
    if (!bodiless_status) response.content_length(length);
    if (is_stopping()) keep_alive = false;
    response.keep_alive(keep_alive);
    if (!head_only && !reply.stream) response.body() = std::move(reply.body);
    const bool streamed = reply.stream && !head_only && !bodiless_status;
    std::optional<http::BodySource::FileRange> file;
    if (streamed) file = reply.stream->hand_over_file();
    if (file) set_cork(stream.socket(), true);

    auto [ec, n] = co_await bhttp::async_write(stream, response, use_tuple);
    if (ec) co_return false;
    if (!streamed) co_return true;
    if (file) co_return co_await send_file_part(stream, *reply.stream, *file);

    // The stream: one chunk read on the blocking pool, then written, then the next, so a slow
    // client holds back the reading. A client that goes away ends it; the source is freed with
    // the reply. One trip to the pool fills the whole chunk from as many reads of the source as it
    // takes: the trips, not the reads, are what costs.
    std::vector<char> chunk(stream_chunk);
    std::uint64_t remaining = length;
    while (remaining > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), remaining));
        http::BodySource& source = *reply.stream;
        auto got = co_await on_pool(
            pool, [&source, &chunk, want]() -> std::expected<std::size_t, std::string> {
                try {
                    std::size_t filled = 0;
                    while (filled < want) {
                        auto got_now =
                            source.read(std::span<char>(chunk.data() + filled, want - filled));
                        if (!got_now) return got_now;
                        if (*got_now == 0 || *got_now > want - filled) break;
                        filled += *got_now;
                    }
                    return filled;
                } catch (const std::exception& e) {
                    return std::unexpected(std::string(e.what()));
                } catch (...) {
                    return std::unexpected(std::string("unknown failure"));
                }
            });
        if (!got || *got == 0 || *got > want)
            co_return false;  // cut short: the length was promised
        auto [write_error, written] =
            co_await asio::async_write(stream, asio::buffer(chunk.data(), *got), use_tuple);
        if (write_error) co_return false;
        remaining -= *got;
    }
    co_return true;
}

// The bytes before the file part, then the file part with sendfile. The sending runs on the
// blocking pool, as a file that is not in the page cache is read from disk inside sendfile; it
// works on a duplicate of the socket's descriptor, so that a close of the connection meanwhile
// cannot leave it writing to a descriptor reused for something else. Between runs the connection
// waits on its own thread until the socket can take more.
asio::awaitable<bool> HttpServer::Impl::send_file_part(beast::tcp_stream& stream,
                                                       http::BodySource& source,
                                                       http::BodySource::FileRange file) {
    std::string before;
    std::array<char, 4096> scratch{};
    for (;;) {
        auto got = source.read(scratch);
        if (!got || *got > scratch.size()) co_return false;
        if (*got == 0) break;
        before.append(scratch.data(), *got);
    }
    if (!before.empty()) {
        auto [ec, n] = co_await asio::async_write(stream, asio::buffer(before), use_tuple);
        if (ec) co_return false;
    }

    auto& socket = stream.socket();
    boost::system::error_code ec;
    socket.native_non_blocking(true, ec);
    if (ec) co_return false;
    const io::UniqueFileDescriptor out(::fcntl(socket.native_handle(), F_DUPFD_CLOEXEC, 0));
    if (!out.is_open()) co_return false;
    auto offset = static_cast<off_t>(file.offset);
    std::uint64_t remaining = file.length;
    while (remaining > 0) {
        auto send = [&out, &file, &offset, remaining] {
            return send_from_file(out.get(), file.descriptor, offset, remaining);
        };
        auto sent = co_await on_pool(pool, std::move(send));
        if (!sent) co_return false;
        remaining -= *sent;
        if (remaining == 0) break;
        auto [wait_error] = co_await socket.async_wait(tcp::socket::wait_write, use_tuple);
        if (wait_error) co_return false;
    }
    // The last bytes go now rather than when the cork's timer runs out.
    set_cork(socket, false);
    co_return true;
}

void HttpServer::Impl::forget(std::uint64_t id) {
    std::function<void()> done;
    {
        std::lock_guard lock(mutex);
        connections.erase(id);
        if (stopping && connections.empty() && on_stopped)
            done = std::exchange(on_stopped, nullptr);
    }
    if (done) {
        // The timer lives on the acceptor's strand, as everything else that touches it.
        asio::post(acceptor.get_executor(),
                   [self = shared_from_this()] { self->grace_timer.cancel(); });
        done();
    }
}

std::size_t HttpServer::Impl::close_oldest_idle(std::size_t count) {
    std::vector<std::shared_ptr<Connection>> idle;
    {
        std::lock_guard lock(mutex);
        for (const auto& [id, connection] : connections) {
            if (!connection->busy && !connection->evicted) idle.push_back(connection);
        }
    }
    const std::size_t chosen = std::min(count, idle.size());
    std::partial_sort(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(chosen), idle.end(),
                      [](const auto& a, const auto& b) { return a->idle_since < b->idle_since; });
    for (std::size_t i = 0; i < chosen; ++i) {
        idle[i]->evicted = true;
        close_connection(idle[i], true);
    }
    return chosen;
}

void HttpServer::Impl::close_connection(const std::shared_ptr<Connection>& connection,
                                        bool only_idle) {
    asio::post(connection->stream.get_executor(), [connection, only_idle] {
        if (connection->detached || (only_idle && connection->busy)) return;
        connection->closed = true;
        boost::system::error_code ignored;
        connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        connection->stream.socket().close(ignored);
    });
}

HttpServer::HttpServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() = default;

std::expected<ListeningSocket, std::string> ListeningSocket::open(const tcp::endpoint& at) {
    asio::io_context setting_up;  // owns the socket only until it listens
    tcp::acceptor acceptor(setting_up);
    boost::system::error_code ec;
    acceptor.open(at.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(at, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(ec.message());
    const int handle = acceptor.release(ec);
    if (ec) return std::unexpected(ec.message());
    return ListeningSocket(at.protocol(), handle);
}

ListeningSocket::ListeningSocket(ListeningSocket&& other) noexcept
    : protocol_(other.protocol_), handle_(std::exchange(other.handle_, -1)) {}

ListeningSocket& ListeningSocket::operator=(ListeningSocket&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(handle_);
        protocol_ = other.protocol_;
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

ListeningSocket::~ListeningSocket() {
    if (handle_ >= 0) ::close(handle_);
}

tcp::endpoint ListeningSocket::local_endpoint() const {
    tcp::endpoint at;
    socklen_t size = static_cast<socklen_t>(at.capacity());
    if (::getsockname(handle_, at.data(), &size) != 0) return {};
    at.resize(size);
    return at;
}

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::bind(asio::io_context& io,
                                                                         BlockingPool& pool,
                                                                         const tcp::endpoint& at,
                                                                         ServerOptions options) {
    auto listening = ListeningSocket::open(at);
    if (!listening) return std::unexpected(listening.error());
    return bind(io, pool, std::move(*listening), std::move(options));
}

std::expected<std::unique_ptr<HttpServer>, std::string> HttpServer::bind(asio::io_context& io,
                                                                         BlockingPool& pool,
                                                                         ListeningSocket listening,
                                                                         ServerOptions options) {
    // sendfile has no flag against SIGPIPE: a client that leaves while its file part is being
    // sent would end the whole process. Writes to a gone peer must fail with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    auto impl = std::make_shared<Impl>(io, pool, std::move(options));
    boost::system::error_code ec;
    impl->acceptor.assign(listening.protocol_, listening.handle_, ec);
    if (ec) return std::unexpected(ec.message());
    listening.handle_ = -1;  // the acceptor closes it now
    return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

tcp::endpoint HttpServer::local_endpoint() const {
    boost::system::error_code ec;
    return impl_->acceptor.local_endpoint(ec);
}

void HttpServer::serve(std::shared_ptr<const Router> router) {
    impl_->router = std::move(router);
    asio::co_spawn(impl_->acceptor.get_executor(), impl_->accept_loop(), asio::detached);
}

void HttpServer::stop(std::function<void()> stopped) {
    auto impl = impl_;
    asio::post(impl->acceptor.get_executor(), [impl, stopped = std::move(stopped)]() mutable {
        boost::system::error_code ignored;
        impl->acceptor.close(ignored);
        std::vector<std::shared_ptr<Connection>> open;
        {
            std::lock_guard lock(impl->mutex);
            if (impl->stopping) return;
            impl->stopping = true;
            if (!impl->connections.empty()) {
                impl->on_stopped = std::move(stopped);
                for (const auto& [id, connection] : impl->connections)
                    open.push_back(connection);
            }
        }
        if (open.empty()) {
            stopped();
            return;
        }
        for (const auto& connection : open)
            impl->close_connection(connection, true);
        impl->grace_timer.expires_after(impl->options.grace);
        impl->grace_timer.async_wait([impl](const boost::system::error_code& ec) {
            if (ec) return;
            // Time is up: close what is left. A handler still running on the blocking pool is not
            // waited for here; its reply has nowhere to go.
            std::vector<std::shared_ptr<Connection>> left;
            std::function<void()> done;
            {
                std::lock_guard lock(impl->mutex);
                for (const auto& [id, connection] : impl->connections)
                    left.push_back(connection);
                done = std::exchange(impl->on_stopped, nullptr);
            }
            for (const auto& connection : left)
                impl->close_connection(connection, false);
            if (done) done();
        });
    });
}

}  // namespace quillet::http
