#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcp/json_text.hpp"
#include "mcp/tool_error.hpp"

namespace quillet::curl {
struct Request;
struct Response;
}  // namespace quillet::curl

namespace quillet::mcp {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// The tool server's one client of the library server's HTTP API. Every call is a blocking request
// (at most 300 s each) that answers the server's JSON or a ToolError; a status outside 2xx is an
// error whose message carries the server's reason.
//
// Requests that change music files go through `previewed_post`, which remembers the last
// successful preview and sends a write only when the same request was previewed last and still
// previews the same. Only a JSON object counts as a preview.
//
// Made once by the stdio loop and lent to every tool call, on that one thread.
class Api {
  public:
    // Trailing "/" characters of the base URL are removed; a wrong URL shows at the first request.
    explicit Api(std::string_view base_url);

    const std::string& base_url() const { return base_url_; }

    // GET base URL + path (which begins with "/api/") with the pairs as the query string.
    ToolResult get(std::string_view path, const QueryPairs& query = {}) const;
    // PUT when `method` is "PUT", POST otherwise; no body sends "{}".
    ToolResult send(std::string_view method, std::string_view path,
                    const std::optional<Json>& body = std::nullopt) const;
    ToolResult previewed_post(std::string_view path, const Json& body);

  private:
    struct Preview {
        std::string key;
        Json answer;
    };

    ToolResult perform(const curl::Request& request) const;
    ToolResult finish(const curl::Response& response) const;
    std::string unreachable(std::string_view reason) const;

    std::string base_url_;
    std::mutex preview_mutex_;  // held only while the preview is stored or taken, never for I/O
    std::optional<Preview> last_preview_;
};

}  // namespace quillet::mcp
