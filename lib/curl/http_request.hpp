#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Blocking HTTP(S) requests over libcurl. Each call builds its own handle and connection, so any
// thread may call at any time; nothing is shared between requests. Every answered status, 404
// and 503 included, comes back as a response: only a request that got no answer is an error.
namespace quillet::curl {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";
    // The address; `query` pairs, when any, are URL-encoded and appended after a "?".
    std::string url;
    Pairs query;
    Pairs headers;
    // A body to send (POST); none sends none.
    std::optional<std::string> body;
    std::string user_agent;
    // For the whole exchange: name resolution, connecting, sending and reading the body.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    bool follow_redirects = true;  // http and https targets only, at most 10 hops
    // A larger body ends the request with an error.
    std::size_t max_body = 64 * 1024 * 1024;
    // Called once, on the calling thread, when the connection is made and the request is about
    // to go out: after libcurl is loaded, the name resolved and the connection (TLS included)
    // set up. A rate gate that counts the requests a service receives waits here.
    std::function<void()> before_send;
};

struct Response {
    long status = 0;
    std::string body;
};

struct Error {
    std::string message;  // libcurl's description of what failed
    // True when the failure came after the answer's status line: the server was reached and the
    // body could not be read (too large, or the connection broke).
    bool answered = false;
    // The answer's status when there was one (its status line came), else 0.
    long status = 0;
};

std::expected<Response, Error> perform(const Request& request);

// Percent-encodes everything but ASCII letters, digits and "-._~".
std::string url_encode(std::string_view text);
// "k=v&k2=v2", keys and values URL-encoded: a query string or a form body.
std::string form_encode(const Pairs& pairs);

}  // namespace quillet::curl
