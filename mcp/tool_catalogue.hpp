#pragma once

#include <string>
#include <vector>

#include "mcp/json_text.hpp"

// The tools offered to the assistant: names, descriptions (working instructions for it) and
// argument schemas. Constant for the life of the process.
namespace quillet::mcp::tools {

// The 18 tool definitions in their fixed order, built anew on each call.
Json definitions();

// One definition: "description", "inputSchema" ({"properties", "required", "type": "object"})
// and "name". `properties` is taken over unchanged.
Json tool(std::string name, std::string description, Json properties,
          std::vector<std::string> required);

// The nine paging and filter properties that list_albums and list_tracks share; each member of
// `extra` (when an object) is added or replaces the shared property of its name.
Json list_props(Json extra);

}  // namespace quillet::mcp::tools
