/*
 * Decides from the headers alone whether a request may become a WebSocket session. The first check
 * that fails supplies the reply, so a request with several faults is told of one.
 */
#include "server/http/ws_upgrade.hpp"

#include <string>
#include <string_view>

#include "core/text/ascii.hpp"
#include "server/http/origin.hpp"

namespace quillet::http {

namespace {

namespace bhttp = boost::beast::http;

}  // namespace

std::optional<http::Reply> refuse_upgrade(const bhttp::request<bhttp::string_body>& request) {
    // The header can be a list such as "keep-alive, Upgrade", so finding the word anywhere is
    // enough. A missing header reads as an empty string and gets the same refusal.
    if (text::to_lower_ascii(request[bhttp::field::connection]).find("upgrade") ==
        std::string::npos) {
        return http::text_reply(400, "Connection header did not include 'upgrade'");
    }
    if (text::to_lower_ascii(request[bhttp::field::upgrade]) != "websocket") {
        return http::text_reply(400, "`Upgrade` header did not include 'websocket'");
    }
    if (request.find(bhttp::field::sec_websocket_key) == request.end()) {
        return http::text_reply(400, "`Sec-WebSocket-Key` header missing");
    }
    if (request[bhttp::field::sec_websocket_version] != "13") {
        return http::text_reply(400, "`Sec-WebSocket-Version` header did not include '13'");
    }
    // A request without an Origin header skips this check; one that has it must match its own
    // Host.
    if (auto origin = request.find(bhttp::field::origin); origin != request.end()) {
        if (!http::is_own_origin(origin->value(), request[bhttp::field::host])) {
            return http::text_reply(403, "WebSocket connections from another origin are refused");
        }
    }
    return std::nullopt;
}

}  // namespace quillet::http
