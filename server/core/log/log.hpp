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

// The logger of one area, created on first use with the shared sink and level.
std::shared_ptr<spdlog::logger> get(std::string_view area);

}  // namespace quillet::log
