#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "server/catalogue/connection.hpp"

namespace quillet::catalogue {

// The most problems a quick check reports: enough to tell a damaged catalogue, bounded however
// damaged it is.
inline constexpr int kQuickCheckProblems = 10;

// SQLite's quick check of the catalogue file at `path` (pages, records and free lists, without
// comparing indexes with their tables), on a connection of its own, so that no reader of the pool
// is held for the seconds a large catalogue takes. Gives the problems found, at most
// kQuickCheckProblems, and none when the file is sound; damage that stops the check is its one
// problem. A stop requested through `stop`
// interrupts the check, which then fails. Blocks; any thread.
db::Result<std::vector<std::string>> quick_check(const std::filesystem::path& path,
                                                 std::stop_token stop = {});

}  // namespace quillet::catalogue
