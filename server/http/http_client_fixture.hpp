#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Test support: a small blocking HTTP client for servers on 127.0.0.1.
namespace quillet::http::testing {

struct HttpResponse {
    unsigned status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The first header of that name (any case); empty when absent.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

struct HttpRequest {
    std::string method = "GET";
    std::string target = "/";
    std::vector<std::pair<std::string, std::string>> headers;  // Host is added unless given
    std::string body;
};

// One request on a fresh connection to 127.0.0.1:port; the response read to its end (for HEAD
// without a body). Throws on a connection failure.
HttpResponse http(std::uint16_t port, const HttpRequest& request);
HttpResponse http_get(std::uint16_t port, std::string target);

// Writes `bytes` as they are and reads until the server closes the connection or `timeout`.
std::string raw_exchange(std::uint16_t port, std::string_view bytes,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace quillet::http::testing
