/*
 * Keeps the undo backups of tag edits in two parallel tables, one per kind of tag data, and the
 * modification time that forces a track to be read again. Saving a backup and marking an undo as
 * begun go through write_synced, because the file is replaced right after them; deleting, pruning
 * and the plain re-read mark go through run with an ordinary commit. A track's newest backup is
 * the one with the highest id, and that order also decides what pruning keeps.
 */
#include "server/catalogue/tag_backups.hpp"

#include "core/log/log.hpp"
#include "lib/sqlite/statement.hpp"
#include "server/catalogue/statements.hpp"
#include "server/catalogue/track_file.hpp"

namespace quillet::catalogue {

namespace {

// Runs one statement on the writer connection, holding it until the statement is done. The
// arguments bind in order from parameter 1, so a numbered parameter used twice, as in
// prune_tag_backups, needs only one argument.
template <class... Args>
Result<void> run(db::Pool& pool, std::string_view sql, const Args&... args) {
    auto db = pool.write();
    auto statement = db->cached(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_all(args...); !bound) return bound;
    return (*statement)->run();
}

// Runs `write` on the writer with the write-ahead log synced at its commit. The catalogue's
// NORMAL synchronisation syncs the log only at checkpoints, which is enough for rows that a power
// cut may lose without harm; an undo backup and the mark of its undo are not such rows.
template <class Write>
Result<void> write_synced(sqlite::Database& db, Write&& write) {
    // SQLite refuses to change this setting inside a transaction, so `write` must open its own
    // after this point and finish it before returning. If the switch fails, nothing is written.
    if (auto full = db.exec("PRAGMA synchronous = FULL"); !full) return full;
    // The result is held rather than returned at once, so that the setting goes back to NORMAL
    // after a failed write too.
    Result<void> written = write(db);
    // Failing, the connection stays at FULL: every later commit is then synced, slower but as
    // safe.
    (void)db.exec("PRAGMA synchronous = NORMAL");
    return written;
}

template <class Insert>
Result<std::int64_t> insert_synced(Library& library, Insert&& insert) {
    auto db = library.pool().write();
    if (auto inserted = write_synced(*db, insert); !inserted) {
        return std::unexpected(inserted.error());
    }
    // SQLite keeps this value per connection, so it is read while the connection that made the
    // insert is still held; after a release, another insert could have replaced it.
    return db->last_insert_rowid();
}

}  // namespace

// Newest means highest id; created_at plays no part. A track without backups gives an empty
// optional, which is not an error.
Result<std::optional<TagBackup>> newest_tag_backup(Library& library, std::int64_t track_id) {
    auto db = library.pool().read();
    auto statement = db->cached(
        "SELECT id, vorbis_block, pictures, written_hash, undo_begun FROM tag_backups"
        " WHERE track_id = ? ORDER BY id DESC LIMIT 1");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind(1, track_id); !bound) return std::unexpected(bound.error());
    return sqlite::first_row(**statement, [](sqlite::Row& row) {
        TagBackup backup;
        backup.id = row.integer(0);
        backup.vorbis_block = row.blob(1);
        // A null column leaves `pictures` unset, which keeps "no pictures saved with this backup"
        // distinct from a stored value.
        if (row.type(2) != sqlite::ColumnType::null) backup.pictures = row.blob(2);
        backup.written_hash = row.optional_text(3);
        backup.undo_begun = row.boolean(4);
        return backup;
    });
}

Result<std::optional<Id3Backup>> newest_id3_backup(Library& library, std::int64_t track_id) {
    auto db = library.pool().read();
    auto statement = db->cached(
        "SELECT id, id3, written_hash, undo_begun FROM id3_backups WHERE track_id = ?"
        " ORDER BY id DESC LIMIT 1");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind(1, track_id); !bound) return std::unexpected(bound.error());
    return sqlite::first_row(**statement, [](sqlite::Row& row) {
        // Filled by position: the column order of the SELECT must match the field order of
        // Id3Backup.
        return Id3Backup{row.integer(0), row.blob(1), row.text(2), row.boolean(3)};
    });
}

Result<std::int64_t> save_tag_backup(Library& library, std::int64_t track_id,
                                     std::string_view rel_path,
                                     std::span<const std::uint8_t> vorbis_block,
                                     const std::optional<std::vector<std::uint8_t>>& pictures,
                                     std::string_view written_hash) {
    return insert_synced(library, [&](sqlite::Database& db) -> Result<void> {
        auto statement = db.cached(
            "INSERT INTO tag_backups (track_id, created_at, rel_path, vorbis_block, pictures,"
            " written_hash) VALUES (?, ?, ?, ?, ?, ?)");
        if (!statement) return std::unexpected(statement.error());
        auto& stmt = **statement;
        // Fills parameters 1 to 4; the pictures and the hash follow by number, because parameter 5
        // is either a blob or null. Adding a column before them means renumbering both.
        auto bound = stmt.bind_all(track_id, db::now(), rel_path, vorbis_block);
        // Each bind runs only if the one before succeeded, so `bound` still holds the first error
        // when it is checked.
        if (bound) {
            bound = pictures ? stmt.bind(5, std::span<const std::uint8_t>(*pictures))
                             : stmt.bind(5, std::nullopt);
        }
        if (bound) bound = stmt.bind(6, written_hash);
        if (!bound) return bound;
        return stmt.run();
    });
}

Result<std::int64_t> save_id3_backup(Library& library, std::int64_t track_id,
                                     std::string_view rel_path, std::span<const std::uint8_t> id3,
                                     std::string_view written_hash) {
    return insert_synced(library, [&](sqlite::Database& db) -> Result<void> {
        auto statement = db.cached(
            "INSERT INTO id3_backups (track_id, created_at, rel_path, id3, written_hash)"
            " VALUES (?, ?, ?, ?, ?)");
        if (!statement) return std::unexpected(statement.error());
        if (auto bound = (*statement)->bind_all(track_id, db::now(), rel_path, id3, written_hash);
            !bound) {
            return bound;
        }
        return (*statement)->run();
    });
}

Result<void> mark_undo_begun(Library& library, BackupKind kind, std::int64_t backup_id,
                             std::int64_t track_id) {
    auto db = library.pool().write();
    // The transaction sits inside write_synced, not around it: the setting has to change before
    // the transaction begins, and the commit has to happen while it is still FULL.
    return write_synced(*db, [&](sqlite::Database& writer) -> Result<void> {
        auto transaction = sqlite::Transaction::begin(writer);
        if (!transaction) return std::unexpected(transaction.error());
        // The two tables number their rows separately, so the same id can exist in both; a wrong
        // `kind` would mark some other track's backup.
        auto marked =
            kind == BackupKind::tag_edit
                ? execute(writer, "UPDATE tag_backups SET undo_begun = 1 WHERE id = ?", backup_id)
                : execute(writer, "UPDATE id3_backups SET undo_begun = 1 WHERE id = ?", backup_id);
        if (marked) {
            marked = execute(writer, "UPDATE tracks SET mtime = ? WHERE id = ?", kMarkedForReread,
                             track_id);
        }
        // Returning without a commit drops the transaction, which rolls back the backup's mark if
        // the track's update failed.
        if (!marked) return marked;
        return transaction->commit();
    });
}

Result<void> delete_backup(Library& library, BackupKind kind, std::int64_t id) {
    if (kind == BackupKind::tag_edit) {
        return run(library.pool(), "DELETE FROM tag_backups WHERE id = ?", id);
    }
    return run(library.pool(), "DELETE FROM id3_backups WHERE id = ?", id);
}

// Turns a failed delete into a warning, so callers have no result to check and carry on either
// way.
void retire_backup(Library& library, BackupKind kind, std::int64_t id) {
    if (auto deleted = delete_backup(library, kind, id); !deleted) {
        log::get("catalogue")
            ->warn(
                "cannot delete a used undo backup yet; the next undo or edit of its track deletes "
                "it backup={} error={}",
                id, deleted.error().message);
    }
}

// With 25 backups, the 5 with the lowest ids go. The inner query must filter by track as well, or
// newer backups of other tracks would take up the 20 places and push out this track's own.
Result<void> prune_tag_backups(Library& library, std::int64_t track_id) {
    return run(library.pool(),
               "DELETE FROM tag_backups WHERE track_id = ?1 AND id NOT IN"
               " (SELECT id FROM tag_backups WHERE track_id = ?1 ORDER BY id DESC LIMIT 20)",
               track_id);
}

// Sets the same mark as mark_undo_begun, but on its own and without syncing the log at the commit.
Result<void> mark_for_reread(Library& library, std::int64_t track_id) {
    return run(library.pool(), "UPDATE tracks SET mtime = ? WHERE id = ?", kMarkedForReread,
               track_id);
}

}  // namespace quillet::catalogue
