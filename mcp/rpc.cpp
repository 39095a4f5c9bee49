/*
 * Turns one line of JSON-RPC text into the text of its reply. answer_line parses the line and
 * hands id, method and params to answer, which picks a handler by exact method name; the handlers
 * wrap their value with result or error, and compact serialises the reply at the end. No state is
 * kept here between messages, so a tool call is answered even without an earlier initialize.
 */
#include "mcp/rpc.hpp"

#include <cstddef>
#include <utility>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "mcp/dispatch.hpp"
#include "mcp/prompts.hpp"
#include "mcp/tool_catalogue.hpp"

namespace quillet::mcp {

namespace {

constexpr std::size_t max_tool_text_characters = 120000;
constexpr std::string_view default_protocol_version = "2025-06-18";
constexpr std::string_view product_version = "0.2.1";

// Sent to the client in the reply to initialize. The tool and argument names in it are plain text,
// so they must be changed by hand when the catalogue changes.
constexpr std::string_view instructions =
    "Quillet is a personal FLAC music library. Start with library_overview to see what is there "
    "and what is missing. Use list_tracks/list_albums with `missing` (artwork, year, genre, label, "
    "composer, trackNo) or `tags_incomplete` to find what to complete. Metadata you add must come "
    "from a source you can name (the album's own other tracks, the folder name, a web page you "
    "looked at); do not guess. edit_tags and set_cover write into the FLAC files: they preview "
    "first (dry_run defaults to true), show the user what will change, and write only after "
    "dry_run=false. Audio data is never modified and every edit can be undone with "
    "undo_tag_edit. Playlists you create are normal playlists; Favorites is never changed.";

constexpr std::int64_t parse_error = -32700;
constexpr std::int64_t method_not_found = -32601;
constexpr std::int64_t invalid_params = -32602;

// The byte length of the first `count` characters of valid UTF-8 text, or nothing when the text
// is not longer than that.
std::optional<std::size_t> cut_after_characters(std::string_view text, std::size_t count) {
    // Offset stands on the first byte of a character, so a cut does not split one. With count 2,
    // "aéb" gives 3 (one byte plus two), while "aé" ends the loop at its size and gives nothing.
    std::size_t offset = 0;
    for (std::size_t seen = 0; offset < text.size(); ++seen) {
        if (seen == count) return offset;
        offset += text::next_code_point(text, offset).length;
    }
    return std::nullopt;
}

// Params that are null, an array or a bare value act like an object without the key, so the
// handlers need no check of their own. The type of a found value is left to the caller.
Json member_or(const Json& params, const char* key, Json fallback) {
    if (!params.is_object()) return fallback;
    const auto found = params.find(key);
    return found == params.end() ? fallback : *found;
}

std::string name_of(const Json& params) {
    const Json name = member_or(params, "name", Json());
    return name.is_string() ? name.get<std::string>() : std::string();
}

Json initialize(const Json& params) {
    const Json asked = member_or(params, "protocolVersion", Json());
    // The client's own protocol version is echoed when it is a string, whatever it says.
    return Json{{"capabilities", {{"prompts", Json::object()}, {"tools", Json::object()}}},
                {"instructions", instructions},
                {"protocolVersion", asked.is_string() ? asked : Json(default_protocol_version)},
                {"serverInfo", {{"name", "quillet-mcp"}, {"version", product_version}}}};
}

Json call_tool(Api& api, const Json& id, const Json& params) {
    const std::string name = name_of(params);
    const Json arguments = member_or(params, "arguments", Json::object());
    // Two layers: an empty outer optional means an unknown tool and becomes a protocol error,
    // while a tool's own failure becomes a normal result with isError set, so its message arrives
    // as tool output.
    auto outcome = tools::call(api, name, arguments);
    if (!outcome) return error(id, invalid_params, "unknown tool: " + name);
    if (!*outcome) return result(id, tool_result(outcome->error().message, true));
    return result(id, tool_result(**outcome, false));
}

Json get_prompt(const Json& id, const Json& params) {
    const std::string name = name_of(params);
    auto expanded = tools::prompt(name, member_or(params, "arguments", Json()));
    if (!expanded) return error(id, invalid_params, "unknown prompt: " + name);
    return result(id, std::move(*expanded));
}

Json answer(Api& api, const Json& id, const std::string& method, const Json& params) {
    if (method == "initialize") return result(id, initialize(params));
    if (method == "ping") return result(id, Json::object());
    if (method == "tools/list") return result(id, Json{{"tools", tools::definitions()}});
    if (method == "tools/call") return call_tool(api, id, params);
    if (method == "prompts/list") return result(id, Json{{"prompts", tools::prompts()}});
    if (method == "prompts/get") return get_prompt(id, params);
    return error(id, method_not_found, "method not found: " + method);
}

}  // namespace

Json result(Json id, Json value) {
    return Json{{"id", std::move(id)}, {"jsonrpc", "2.0"}, {"result", std::move(value)}};
}

Json error(Json id, std::int64_t code, std::string message) {
    // "code" before "message" is also their byte order.
    return Json{{"error", {{"code", code}, {"message", std::move(message)}}},
                {"id", std::move(id)},
                {"jsonrpc", "2.0"}};
}

Json tool_result(const Json& value, bool is_error) {
    // A string goes out as it is, since compact would add quotes and escapes that the outer
    // serialisation would escape again.
    std::string text = value.is_string() ? value.get<std::string>() : compact(value);
    if (const auto cut = cut_after_characters(text, max_tool_text_characters)) {
        text.resize(*cut);
        text += "\n\u2026(truncated; ask for fewer items or use offset/limit)";
    }
    return Json{{"content", Json::array({Json{{"text", std::move(text)}, {"type", "text"}}})},
                {"isError", is_error}};
}

std::optional<std::string> answer_line(Api& api, std::string_view line) {
    if (text::trim(line).empty()) return std::nullopt;
    const auto message = parse_json(line);
    // The id cannot be known when the line did not parse, so it is null.
    if (!message) return compact(error(Json(), parse_error, "parse error"));
    // Presence of the key decides, not its value: "id": null gets an answer, while an array or a
    // bare value gets none.
    if (!message->is_object() || !message->contains("id")) return std::nullopt;
    // A method that is missing or not a string becomes empty text and ends as method not found, so
    // the request still gets a reply.
    const Json method = member_or(*message, "method", Json());
    return compact(answer(api, message->at("id"),
                          method.is_string() ? method.get<std::string>() : std::string(),
                          member_or(*message, "params", Json())));
}

}  // namespace quillet::mcp
