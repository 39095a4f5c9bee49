#include "server/catalogue/connection.hpp"

#include <chrono>
#include <string>
#include <tuple>
#include <type_traits>

#include "core/log/log.hpp"
#include "server/catalogue/clock.hpp"
#include "server/catalogue/migrations.hpp"

namespace quillet::catalogue::db {

namespace {

constexpr auto kBusyTimeout = std::chrono::seconds(10);

// The list, facet and search statements read the whole tracks table; mapped, its pages are read
// in place instead of being copied through a read call each. A catalogue larger than the map is
// read the usual way beyond it.
constexpr std::string_view kTuning[] = {
    "PRAGMA mmap_size = 268435456",  // 256 MiB of address space, not of memory
    "PRAGMA cache_size = -16384",    // 16 MiB per connection
    "PRAGMA temp_store = MEMORY",
};

// The page size of a catalogue created here (SQLite's default is 4096; a file keeps the size it
// was made with). Every commit appends each page it changed to the write-ahead log, and a scan's
// batches change a few pages of each index: with larger pages the log takes half as many writes,
// which makes a first scan about a tenth faster, while lookups and searches stay as quick.
constexpr std::string_view kNewPageSize = "PRAGMA page_size = 8192";

Result<std::int64_t> user_version(sqlite::Database& db) {
    auto statement = db.prepare("PRAGMA user_version");
    if (!statement) return std::unexpected(statement.error());
    auto stepped = statement->step();
    if (!stepped) return std::unexpected(stepped.error());
    sqlite::Row row = statement->row();
    const std::int64_t version = row.integer(0);
    if (auto ok = row.status(); !ok) return std::unexpected(ok.error());
    return version;
}

Result<void> apply(sqlite::Database& db, std::size_t number) {
    auto transaction = sqlite::Transaction::begin(db);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto ran = db.exec(std::string(kMigrations[number - 1])); !ran) return ran;
    if (auto set = db.exec("PRAGMA user_version = " + std::to_string(number)); !set) return set;
    return transaction->commit();
}

}  // namespace

Result<sqlite::Database> open(const std::filesystem::path& path) {
    auto db = sqlite::Database::open(path, sqlite::Database::Mode::create);
    if (!db) return db;
    // Takes effect only while the file is still empty, so before the journal mode is set.
    if (auto sized = db->exec(std::string(kNewPageSize)); !sized)
        return std::unexpected(sized.error());
    if (auto configured = configure(*db); !configured) return std::unexpected(configured.error());
    if (auto tuned = tune(*db); !tuned) return std::unexpected(tuned.error());
    if (auto migrated = migrate(*db); !migrated) return std::unexpected(migrated.error());
    return db;
}

Result<sqlite::Database> open_reader(const std::filesystem::path& path) {
    auto db = sqlite::Database::open(path, sqlite::Database::Mode::existing);
    if (!db) return db;
    if (auto configured = configure(*db); !configured) return std::unexpected(configured.error());
    if (auto tuned = tune(*db); !tuned) return std::unexpected(tuned.error());
    return db;
}

Result<void> configure(sqlite::Database& db) {
    // The busy timeout comes first so that switching the journal mode of a database that another
    // process holds locked waits like every later statement instead of failing at once.
    db.set_busy_timeout(kBusyTimeout);
    for (const char* pragma :
         {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL", "PRAGMA foreign_keys = ON"}) {
        if (auto set = db.exec(pragma); !set) return set;
    }
    return {};
}

Result<void> tune(sqlite::Database& db) {
    for (std::string_view pragma : kTuning) {
        if (auto set = db.exec(std::string(pragma)); !set) return set;
    }
    return {};
}

static_assert(std::tuple_size_v<std::remove_cvref_t<decltype(kMigrations)>> == kSchemaVersion,
              "the schema version is the number of migration scripts");

Result<void> migrate(sqlite::Database& db) {
    auto version = user_version(db);
    if (!version) return std::unexpected(version.error());
    const std::int64_t v = *version;
    if (v < 0 || v > kSchemaVersion) {
        // Used as it is: an older build must not rewrite a newer catalogue, nor refuse to start.
        log::get("catalogue")
            ->warn(
                "catalogue schema is not one this server knows; using it unchanged "
                "user_version={} supported={}",
                v, kSchemaVersion);
        return {};
    }
    for (auto number = static_cast<std::size_t>(v) + 1; number <= kMigrations.size(); ++number) {
        if (auto applied = apply(db, number); !applied) return applied;
    }
    return {};
}

std::int64_t now() {
    return seconds_since_epoch(std::chrono::system_clock::now());
}

}  // namespace quillet::catalogue::db
