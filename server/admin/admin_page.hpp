#pragma once

#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The admin web page: one HTML page, its script and its style sheet, served from the bytes built
// into the server. They read nothing from the request and always answer 200.
namespace quillet::admin {

// GET /admin and GET /admin/.
http::Reply admin_page(const http::Request& request);
// GET /admin/app.js.
http::Reply admin_js(const http::Request& request);
// GET /admin/app.css.
http::Reply admin_css(const http::Request& request);

}  // namespace quillet::admin
