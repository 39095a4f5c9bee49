#include "mcp/api.hpp"

#include <chrono>
#include <cstddef>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "lib/curl/http_request.hpp"

namespace quillet::mcp {

namespace {

constexpr auto request_time_limit = std::chrono::seconds(300);
constexpr std::size_t max_answer_bytes = 10485760;

// Every status is a response, judged in `finish`; the wrapper's other defaults stay, and no user
// agent of our own is sent.
curl::Request request_to(std::string url) {
    curl::Request request;
    request.url = std::move(url);
    request.timeout = request_time_limit;
    request.max_body = max_answer_bytes;
    return request;
}

std::string preview_key(std::string_view path, const Json& preview_body) {
    return fmt::format("{}:{}", path, compact(preview_body));
}

}  // namespace

Api::Api(std::string_view base_url) : base_url_(base_url) {
    while (!base_url_.empty() && base_url_.back() == '/')
        base_url_.pop_back();
}

std::string Api::unreachable(std::string_view reason) const {
    return fmt::format(
        "cannot reach the Quillet server at {} ({}). Is it running, and is the address right?",
        base_url_, reason);
}

ToolResult Api::get(std::string_view path, const QueryPairs& query) const {
    curl::Request request = request_to(base_url_ + std::string(path));
    request.query = query;
    return perform(request);
}

ToolResult Api::send(std::string_view method, std::string_view path,
                     const std::optional<Json>& body) const {
    curl::Request request = request_to(base_url_ + std::string(path));
    request.method = method == "PUT" ? "PUT" : "POST";
    request.headers = {{"content-type", "application/json"}};
    request.body = body ? compact(*body) : std::string("{}");
    return perform(request);
}

ToolResult Api::perform(const curl::Request& request) const {
    auto response = curl::perform(request);
    if (response) return finish(*response);
    // A body that could not be read (too large, or the connection broke) came from a server that
    // was reached: its reason is the client's description alone.
    if (response.error().answered) return std::unexpected(ToolError{response.error().message});
    return std::unexpected(ToolError{unreachable(response.error().message)});
}

ToolResult Api::finish(const curl::Response& response) const {
    if (!text::is_valid_utf8(response.body))
        return std::unexpected(ToolError{"the answer is not valid UTF-8"});
    Json value = parse_json(response.body).value_or(Json());
    if (response.status >= 200 && response.status <= 299) return value;
    const auto error = value.is_object() ? value.find("error") : value.end();
    const std::string reason =
        error != value.end() && error->is_string() ? error->get<std::string>() : response.body;
    return std::unexpected(
        ToolError{fmt::format("the server answered {}: {}", response.status, reason)});
}

ToolResult Api::previewed_post(std::string_view path, const Json& body) {
    Json preview_body = body;
    if (!preview_body.is_object()) preview_body = Json::object();
    preview_body["dryRun"] = true;
    const std::string key = preview_key(path, preview_body);

    const auto dry_run = body.is_object() ? body.find("dryRun") : body.end();
    const bool write = dry_run != body.end() && dry_run->is_boolean() && !dry_run->get<bool>();
    if (!write) {
        auto answer = send("POST", path, preview_body);
        if (!answer) return answer;
        // An answer that is no object (an empty 204, a proxy's page) shows nothing to review, so
        // it must never let a write through.
        if (!answer->is_object()) {
            return std::unexpected(ToolError{
                "the server's preview is not a JSON object, so it cannot be reviewed; nothing "
                "can be written after it"});
        }
        std::lock_guard lock(preview_mutex_);
        last_preview_ = Preview{key, *answer};
        return answer;
    }

    std::optional<Preview> previewed;
    {
        std::lock_guard lock(preview_mutex_);
        previewed = std::exchange(last_preview_, std::nullopt);
    }
    if (!previewed) return std::unexpected(ToolError{"preview this exact edit before writing"});
    if (previewed->key != key)
        return std::unexpected(ToolError{"edit differs from the preview; preview again"});
    auto again = send("POST", path, preview_body);
    if (!again) return again;
    // Compared as written, so that 1 and 1.0 differ as they do on the wire.
    if (compact(*again) != compact(previewed->answer)) {
        return std::unexpected(ToolError{"preview changed; review the new preview before writing"});
    }
    return send("POST", path, body);
}

}  // namespace quillet::mcp
