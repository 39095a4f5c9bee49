#pragma once

#include <memory>
#include <string_view>

#include <spdlog/logger.h>

// Logging: text lines with a level on standard output; the level filter comes from the
// SPDLOG_LEVEL environment variable (default info). Each area of the server has its own
// named logger ("catalogue", "scanner", "http", ...).
namespace quillet::log {

// Sets up the shared sink and reads SPDLOG_LEVEL; call once at program start.
void init();

// Applies a level filter written like SPDLOG_LEVEL: "warn", or "info,scanner=debug" for a global
// level and per-area levels. Unknown level names are ignored; the empty text changes nothing.
void set_levels(std::string_view levels);

// The logger of one area, created on first use with the shared sink and level.
std::shared_ptr<spdlog::logger> get(std::string_view area);

}  // namespace quillet::log
