/*
 * Registers music folders as sources and lists them with their state. Name, root, online flag and
 * last scan live in the sources table, while the writable flags live only in memory, in writable_
 * under writable_mutex_. Adding a folder looks its root up, inserts a row if there is none, and
 * then probes the folder; listing joins the rows with a copy of the flags.
 */
#include <sqlite3.h>

#include "core/text/utf8.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/source_lookup.hpp"
#include "server/catalogue/statements.hpp"
#include "server/catalogue/writability_probe.hpp"

namespace quillet::catalogue {

namespace {

// The folder's display name: its last component, ignoring a trailing separator and "." parts;
// none for a path that ends at the root or in "..".
std::optional<std::string> last_component(const std::filesystem::path& folder) {
    std::optional<std::filesystem::path> last;
    for (const auto& part : folder) {
        // A trailing separator gives an empty last part: "/x/Music/" is walked as "/", "x",
        // "Music", "" and yields "Music".
        if (part.empty() || part == ".") continue;
        last = part;
    }
    if (!last || *last == ".." || last->has_root_directory() || last->has_root_name()) {
        return std::nullopt;
    }
    return text::decode_utf8_lossy(last->native());
}

}  // namespace

// No row is a success holding nullopt, kept apart from a failed query. Since bytes are compared,
// "/m" and "/m/" are different roots.
db::Result<std::optional<std::int64_t>> source_id_for_root(sqlite::Database& db,
                                                           std::string_view root) {
    auto statement = db.cached("SELECT id FROM sources WHERE root = ?");
    if (!statement) return std::unexpected(statement.error());
    auto& stmt = **statement;
    if (auto bound = stmt.bind(1, root); !bound) return std::unexpected(bound.error());
    auto stepped = stmt.step();
    if (!stepped) return std::unexpected(stepped.error());
    if (!*stepped) return std::nullopt;
    sqlite::Row row = stmt.row();
    const std::int64_t id = row.integer(0);
    // Reading a column does not report failure by itself, so the status is checked before the id
    // is handed out.
    if (auto ok = row.status(); !ok) return std::unexpected(ok.error());
    return id;
}

Result<std::int64_t> Library::add_source(const std::filesystem::path& folder) {
    // An empty path would be resolved against the current folder by every file operation (the
    // writability probe, the scan): whatever folder the server was started in would become music.
    if (folder.empty())
        return std::unexpected(db::Error{SQLITE_MISUSE, "the folder path is empty"});
    // The table holds this UTF-8 form, with ill-formed bytes replaced, while the probe gets the
    // path as given.
    const std::string root = text::decode_utf8_lossy(folder.native());
    std::optional<std::int64_t> found;
    {
        // The block gives the read connection back before a write connection is taken.
        auto db = pool_.read();
        auto looked_up = source_id_for_root(*db, root);
        if (!looked_up) return std::unexpected(looked_up.error());
        found = *looked_up;
    }
    if (!found) {
        const std::string name = last_component(folder).value_or(root);
        auto db = pool_.write();
        auto statement = db->cached("INSERT INTO sources (name, root) VALUES (?, ?)");
        if (!statement) return std::unexpected(statement.error());
        if (auto bound = (*statement)->bind_all(name, root); !bound) {
            return std::unexpected(bound.error());
        }
        if (auto ran = (*statement)->run(); !ran) return std::unexpected(ran.error());
        // SQLite keeps the last row id per connection, so it is read from the one that ran the
        // insert, while that is still held.
        found = db->last_insert_rowid();
    }
    // This runs for a known source too, so adding a folder again refreshes its flag.
    probe_writable(*found, folder);
    return *found;
}

void Library::probe_writable(std::int64_t source_id, const std::filesystem::path& folder) {
    // The folder is probed before the lock is taken, so slow storage does not hold up readers of
    // the flags.
    const bool writable = probe_folder_writable(folder);
    bool changed = false;
    {
        std::lock_guard lock(writable_mutex_);
        // An existing entry is left alone here, so flag->second is still the old value when
        // compared; it must be overwritten only afterwards. A first probe counts as a change even
        // when the result is false.
        const auto [flag, added] = writable_.try_emplace(source_id, writable);
        changed = added || flag->second != writable;
        flag->second = writable;
    }
    // The sources show it; an unchanged flag leaves the kept replies right (a tag edit's dry run
    // probes its folders).
    if (changed) pool_.mark_changed();
}

// Returns a copy, so callers can go through it without the lock.
std::map<std::int64_t, bool> Library::writable_sources() const {
    std::lock_guard lock(writable_mutex_);
    return writable_;
}

Result<void> Library::set_source_online(std::int64_t source_id, bool online) {
    auto db = pool_.write();
    // An id without a row updates nothing and still counts as success.
    return execute(*db, "UPDATE sources SET online = ? WHERE id = ?", online ? 1 : 0, source_id);
}

Result<std::vector<model::Source>> Library::sources() {
    auto db = pool_.read();
    // Taken once, so all rows are matched against the same state of the flags.
    const auto writable = writable_sources();
    auto statement =
        db->cached("SELECT id, name, root, online, last_scan_at FROM sources ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    auto& stmt = **statement;
    std::vector<model::Source> sources;
    for (;;) {
        auto stepped = stmt.step();
        if (!stepped) return std::unexpected(stepped.error());
        if (!*stepped) break;
        sqlite::Row row = stmt.row();
        model::Source source{.id = row.integer(0),
                             .name = row.text(1),
                             .root = row.text(2),
                             .online = row.boolean(3),
                             .writable = false,
                             .lastScanAt = row.optional_integer(4)};
        if (auto ok = row.status(); !ok) return std::unexpected(ok.error());
        auto cached = writable.find(source.id);
        // A source without an entry, not probed since the Library was made, is listed as not
        // writable.
        source.writable = cached != writable.end() && cached->second;
        sources.push_back(std::move(source));
    }
    return sources;
}

}  // namespace quillet::catalogue
