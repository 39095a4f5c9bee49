#include "server/admin/admin_page.hpp"

#include <string>
#include <string_view>

#include "server/admin/assets.hpp"

namespace quillet::admin {
namespace {

// The page loads its script, style and data only from this server, and the browser enforces it:
// every title, name and path it shows comes from music files, so no markup they carry may run.
constexpr std::string_view content_security_policy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

http::Reply asset_reply(std::string_view content_type, std::string_view bytes) {
    http::Reply reply;
    reply.status = 200;
    reply.headers = {
        {"Content-Type", std::string(content_type)},
        {"Content-Security-Policy", std::string(content_security_policy)},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"Cache-Control", "no-cache"},
    };
    reply.body = std::string(bytes);
    return reply;
}

}  // namespace

http::Reply admin_page(const http::Request&) {
    return asset_reply("text/html; charset=utf-8", page_html());
}

http::Reply admin_js(const http::Request&) {
    return asset_reply("text/javascript; charset=utf-8", script_js());
}

http::Reply admin_css(const http::Request&) {
    return asset_reply("text/css; charset=utf-8", style_css());
}

}  // namespace quillet::admin
