#pragma once

#include <optional>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include "server/http/reply.hpp"

namespace quillet::http {

// The checks of a WebSocket upgrade request, in order, each with its plain-text refusal. A
// request from a web page of another origin is refused too: a page the user happens to open must
// not drive the user's zones. Nothing when the upgrade may go ahead.
std::optional<http::Reply> refuse_upgrade(
    const boost::beast::http::request<boost::beast::http::string_body>& request);

}  // namespace quillet::http
