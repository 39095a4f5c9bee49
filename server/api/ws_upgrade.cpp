/*
 * Decides whether an HTTP request may become a WebSocket: a returned reply refuses it, and nullopt
 * lets the caller go on. The checks run in order and the first failure picks the reply, so the
 * origin is compared only once the handshake headers have passed.
 */
#include "server/api/ws_upgrade.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace quillet::api::ws {

namespace {

namespace bhttp = boost::beast::http;

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The host and port of an origin ("http://host:port"), lower-cased; empty when it has none.
std::string origin_authority(std::string_view origin) {
    const auto scheme_end = origin.find("://");
    if (scheme_end == std::string_view::npos) return {};
    std::string_view rest = origin.substr(scheme_end + 3);
    rest = rest.substr(0, rest.find('/'));
    return lower(rest);
}

}  // namespace

std::optional<http::Reply> refuse_upgrade(const bhttp::request<bhttp::string_body>& request) {
    // Connection is a list, so a substring is enough and "keep-alive, Upgrade" passes. An absent
    // header reads as empty and is refused.
    if (lower(request[bhttp::field::connection]).find("upgrade") == std::string::npos) {
        return http::text_reply(400, "Connection header did not include 'upgrade'");
    }
    if (lower(request[bhttp::field::upgrade]) != "websocket") {
        return http::text_reply(400, "`Upgrade` header did not include 'websocket'");
    }
    if (request.find(bhttp::field::sec_websocket_key) == request.end()) {
        return http::text_reply(400, "`Sec-WebSocket-Key` header missing");
    }
    if (request[bhttp::field::sec_websocket_version] != "13") {
        return http::text_reply(400, "`Sec-WebSocket-Version` header did not include '13'");
    }
    if (auto origin = request.find(bhttp::field::origin); origin != request.end()) {
        const std::string host = lower(request[bhttp::field::host]);
        if (host.empty() || origin_authority(origin->value()) != host) {
            return http::text_reply(403, "WebSocket connections from another origin are refused");
        }
    }
    return std::nullopt;
}

}  // namespace quillet::api::ws
