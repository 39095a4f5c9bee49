/*
 * A small blocking HTTP client for tests, which talks to a server on the loopback address. Each
 * exchange opens its own connection and closes it on return, so no state carries over between
 * calls. http builds and parses well-formed messages through Beast, while raw_exchange sends bytes
 * exactly as given, for input that Beast would not produce. Failures to connect or write, and to
 * read in http, leave as exceptions.
 */
#include "server/http/http_client_fixture.hpp"

#include <sys/socket.h>
#include <sys/time.h>
#include <algorithm>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "core/text/ascii.hpp"

namespace quillet::http::testing {

namespace asio = boost::asio;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// Gives the first match when a name is repeated. An absent header and an empty one both give empty
// text; has_header tells them apart.
std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (text::equal_ignoring_ascii_case(key, name)) return value;
    }
    return {};
}

bool HttpResponse::has_header(std::string_view name) const {
    return std::ranges::any_of(headers, [&](const auto& each) {
        return text::equal_ignoring_ascii_case(each.first, name);
    });
}

HttpResponse http(std::uint16_t port, const HttpRequest& request) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    bhttp::request<bhttp::string_body> message;
    message.method_string(request.method);
    message.target(request.target);
    // Beast's notation for HTTP/1.1.
    message.version(11);
    bool has_host = false;
    for (const auto& [name, value] : request.headers) {
        // insert keeps repeated names as separate fields, where set would replace the earlier one.
        message.insert(name, value);
        has_host = has_host || text::equal_ignoring_ascii_case(name, "Host");
    }
    // Filled in only when the caller gave no Host, so a test can send one of its own choosing.
    if (!has_host) message.set(bhttp::field::host, "127.0.0.1:" + std::to_string(port));
    message.body() = request.body;
    // Adds the Content-Length. POST and PUT get one even when empty, so the server sees a stated
    // length of 0; other requests without a body go out without it.
    if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        message.prepare_payload();
    }
    bhttp::write(socket, message);

    boost::beast::flat_buffer buffer;
    bhttp::response_parser<bhttp::string_body> parser;
    // Lifts Beast's default size limit, so large responses can be read whole.
    parser.body_limit(boost::none);
    // A response to HEAD may announce a length but carries no body; without this the read would
    // wait for bytes that do not come.
    parser.skip(request.method == "HEAD");
    bhttp::read(socket, buffer, parser);
    const auto& response = parser.get();
    HttpResponse out;
    out.status = response.result_int();
    for (const auto& field : response)
        out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    out.body = response.body();
    return out;
}

HttpResponse http_get(std::uint16_t port, std::string target) {
    HttpRequest request;
    request.target = std::move(target);
    return http(port, request);
}

std::string raw_exchange(std::uint16_t port, std::string_view bytes,
                         std::chrono::milliseconds timeout) {
    asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    asio::write(socket, asio::buffer(bytes));
    // Splits the timeout into seconds and microseconds: 1500 ms becomes 1 and 500000.
    const timeval tv{static_cast<time_t>(timeout.count() / 1000),
                     static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string out;
    char chunk[4096];
    for (;;) {
        // Called directly on the descriptor so that the receive timeout ends the wait. The timeout
        // applies to each call, not to the whole exchange, so a server that keeps sending can hold
        // the loop longer.
        const ssize_t n = ::recv(socket.native_handle(), chunk, sizeof chunk, 0);
        // Zero means the server closed the connection, a negative value a timeout or an error; in
        // either case what has arrived so far is returned.
        if (n <= 0) break;
        out.append(chunk, static_cast<std::size_t>(n));
    }
    return out;
}

}  // namespace quillet::http::testing
