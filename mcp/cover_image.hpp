#pragma once

#include <expected>
#include <string>

#include "mcp/tool_error.hpp"

namespace quillet::mcp::tools {

// Reads the image file that set_cover sends, from the machine running the tool server. The path
// can come from text the assistant read (a downloaded tag, a web page), so only a regular file
// named .jpg, .jpeg or .png (any case) whose first bytes are a JPEG or PNG signature is read;
// anything else is refused with its path, before its content leaves the machine. At most
// 16,777,216 bytes, checked before a byte is read.
std::expected<std::string, ToolError> read_cover_image(const std::string& path);

}  // namespace quillet::mcp::tools
