#pragma once

#include "server/api/app_state.hpp"
#include "server/api/http/reply.hpp"
#include "server/api/http/request.hpp"

// The admin web page: one HTML page, its script and its style sheet, served from the bytes built
// into the server. They read nothing from the request and always answer 200.
namespace quillet::api::admin {

// GET /admin and GET /admin/.
http::Reply admin_page(const AppState& state, const http::Request& request);
// GET /admin/app.js.
http::Reply admin_js(const AppState& state, const http::Request& request);
// GET /admin/app.css.
http::Reply admin_css(const AppState& state, const http::Request& request);

}  // namespace quillet::api::admin
