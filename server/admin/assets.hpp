#pragma once

#include <string_view>

// The admin page's three files, built into the server from admin.html, app.js and app.css.
namespace quillet::admin {

std::string_view page_html();
std::string_view script_js();
std::string_view style_css();

}  // namespace quillet::admin
