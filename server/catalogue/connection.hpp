#pragma once

#include <cstdint>
#include <filesystem>

#include "lib/sqlite/database.hpp"

// Opening and setting up the catalogue's connections.
namespace quillet::catalogue::db {

using Error = sqlite::Error;
template <class T>
using Result = sqlite::Result<T>;

// The schema version this build writes: the number of migration scripts.
inline constexpr std::int64_t kSchemaVersion = 9;

// Opens (creating if needed) the catalogue at `path` as the writer: configured and migrated.
Result<sqlite::Database> open(const std::filesystem::path& path);

// Opens an existing catalogue as a reader: configured, never migrated.
Result<sqlite::Database> open_reader(const std::filesystem::path& path);

// The settings every connection shares: busy timeout, WAL journal, NORMAL sync, foreign keys.
Result<void> configure(sqlite::Database& db);

// Settings for speed that change no answer: the file mapped into memory instead of read page by
// page, a larger page cache, and temporary sort data kept in memory.
Result<void> tune(sqlite::Database& db);

// Brings the schema up to kSchemaVersion, one script per transaction together with its version.
Result<void> migrate(sqlite::Database& db);

// The catalogue's clock: whole seconds since the Unix epoch, 0 before 1970.
std::int64_t now();

}  // namespace quillet::catalogue::db
