#include "mcp/arguments.hpp"

#include <charconv>
#include <cstddef>
#include <limits>

#include <fmt/format.h>

#include "core/text/unicode.hpp"

namespace quillet::mcp::tools {

namespace {

constexpr std::size_t max_ids = 1000;

std::optional<std::int64_t> decimal(std::string_view text) {
    text = text::trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // from_chars reads a "-" but no "+"; "+-5" stays invalid.
        if (!text.empty() && text.front() == '-') return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) return std::nullopt;
    return value;
}

}  // namespace

const Json* member(const Json& arguments, std::string_view key) {
    if (!arguments.is_object()) return nullptr;
    const auto found = arguments.find(key);
    return found == arguments.end() ? nullptr : &*found;
}

std::optional<std::int64_t> integer_value(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.get<std::uint64_t>();
        if (unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(unsigned_value);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_string()) return decimal(value.get_ref<const std::string&>());
    return std::nullopt;
}

std::optional<std::int64_t> n(const Json& arguments, std::string_view key) {
    const Json* value = member(arguments, key);
    return value ? integer_value(*value) : std::nullopt;
}

std::optional<std::string> s(const Json& arguments, std::string_view key) {
    const Json* value = member(arguments, key);
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return value->get<std::string>();
}

std::expected<std::vector<std::int64_t>, ToolError> ids(const Json& arguments) {
    const Json* list = member(arguments, "track_ids");
    if (!list || !list->is_array())
        return std::unexpected(ToolError{"`track_ids` must be a list of track ids"});
    std::vector<std::int64_t> out;
    out.reserve(list->size());
    for (const Json& element : *list) {
        const auto id = integer_value(element);
        if (!id) return std::unexpected(ToolError{"`track_ids` must contain only numeric ids"});
        out.push_back(*id);
    }
    if (out.empty()) return std::unexpected(ToolError{"`track_ids` is empty"});
    if (out.size() > max_ids)
        return std::unexpected(ToolError{"at most 1000 ids per call; split the work into batches"});
    return out;
}

std::optional<std::vector<std::string>> string_list(const Json& arguments, std::string_view key) {
    const Json* list = member(arguments, key);
    if (!list || !list->is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const Json& element : *list)
        if (element.is_string()) out.push_back(element.get<std::string>());
    return out;
}

std::optional<std::vector<std::string>> strings(const Json& arguments) {
    return string_list(arguments, "fields");
}

bool flag(const Json& arguments, std::string_view key, bool fallback) {
    const Json* value = member(arguments, key);
    return value && value->is_boolean() ? value->get<bool>() : fallback;
}

ToolError required(std::string_view name) {
    return ToolError{fmt::format("`{}` is required", name)};
}

}  // namespace quillet::mcp::tools
