#pragma once

#include <filesystem>
#include <string>

#include "server/catalogue/connection.hpp"

namespace quillet::catalogue {

// Why SQLite could not open the catalogue file at `file` with `error`, in words for the server's
// owner: damage that SQLite found, or what the file system refuses the server (the file itself,
// or the files SQLite keeps beside it). Looks at the file and its folder; changes nothing.
std::string why_unopenable(const std::filesystem::path& file, const db::Error& error);

}  // namespace quillet::catalogue
