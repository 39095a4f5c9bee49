#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet::http {

// One HTTP request as a handler sees it: already routed, with its path parameters percent-decoded
// (in the order they appear in the route) and its body read within the route's limit.
struct Request {
    std::string method;  // "GET", "HEAD", "POST", ...
    std::string target;  // as sent: path and query string
    std::string path;    // the part before "?"
    std::string query;   // the part after "?", without it; empty when there is none
    std::vector<std::pair<std::string, std::string>> headers;  // names as sent, in order
    std::vector<std::string> path_params;
    std::vector<std::string> path_names;  // the route's names of those parameters ("id", "hash")
    std::string body;

    // The first header of that name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;
};

}  // namespace quillet::http
