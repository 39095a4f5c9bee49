#include <set>

#include "lib/sqlite/statement.hpp"
#include "server/catalogue/library.hpp"
#include "server/tagwriter/backup_rows.hpp"
#include "server/tagwriter/id3_strip.hpp"
#include "server/tagwriter/rescan.hpp"

namespace quillet::catalogue {

namespace {

bool is_writable(const std::map<std::int64_t, bool>& writable, std::int64_t source_id) {
    auto flag = writable.find(source_id);
    return flag != writable.end() && flag->second;
}

Result<std::vector<std::int64_t>> available_track_ids(db::Pool& pool) {
    auto db = pool.read();
    auto statement = db->cached("SELECT id FROM tracks WHERE available = 1 ORDER BY id");
    if (!statement) return std::unexpected(statement.error());
    return sqlite::collect(**statement, [](sqlite::Row& row) { return row.integer(0); });
}

}  // namespace

Result<std::vector<std::int64_t>> Library::find_id3_tracks() {
    const auto writable = writable_sources();
    auto ids = available_track_ids(pool_);
    if (!ids) return std::unexpected(ids.error());
    std::vector<std::int64_t> found;
    for (auto id : *ids) {
        auto file = track_file(id);
        if (!file) return std::unexpected(file.error());
        if (!*file) continue;
        const TrackFile& track = **file;
        if (track.available && track.format == "flac" && is_writable(writable, track.source_id) &&
            tagwriter::has_id3(track.path)) {
            found.push_back(id);
        }
    }
    return found;
}

Result<model::TagEditResult> Library::repair_id3(std::span<const std::int64_t> track_ids,
                                                 bool dry_run) {
    auto lock = lock_tag_writes();
    std::vector<std::int64_t> ids(track_ids.begin(), track_ids.end());
    if (ids.empty()) {
        auto found = find_id3_tracks();
        if (!found) return std::unexpected(found.error());
        ids = std::move(*found);
    }
    const auto writable = writable_sources();
    std::set<std::int64_t> touched;
    model::TagEditResult result{dry_run, {}};

    for (auto track_id : ids) {
        auto& out = result.results.emplace_back();
        out.trackId = track_id;
        out.status = model::TagStatus::error;
        auto file = track_file(track_id);
        if (!file) return std::unexpected(file.error());
        if (!*file) {
            out.message = "track not found";
            continue;
        }
        const TrackFile& track = **file;
        out.title = track.rel_path;
        if (!track.available) {
            out.message = "the file is unavailable";
            continue;
        }
        if (!is_writable(writable, track.source_id)) {
            out.message = tagwriter::WriteError{tagwriter::WriteError::ReadOnly{}}.message();
            continue;
        }
        if (track.format != "flac" || !tagwriter::has_id3(track.path)) {
            out.status = model::TagStatus::unchanged;
            out.message = "no ID3 tag";
            continue;
        }
        if (dry_run) {
            out.status = model::TagStatus::changed;
            continue;
        }
        std::optional<std::int64_t> saved;
        auto stripped = tagwriter::strip_id3(
            track.path,
            [&](const tagwriter::Bytes& prefix,
                const std::string& hash) -> std::expected<void, tagwriter::WriteError> {
                auto id = backups::insert_id3_backup(pool_, track_id, track.rel_path, prefix, hash);
                if (!id) {
                    return std::unexpected(
                        tagwriter::WriteError{tagwriter::WriteError::Backup{id.error().message}});
                }
                saved = *id;
                return {};
            });
        if (!stripped) {
            if (saved) (void)backups::delete_backup(pool_, "id3_backups", *saved);
            out.message = stripped.error().message();
            continue;
        }
        tagwriter::mark_written(pool_, track_id);
        touched.insert(track.source_id);
        out.status = model::TagStatus::changed;
    }

    tagwriter::sources(*this, touched);
    return result;
}

std::expected<void, std::string> Library::undo_id3_repair(std::int64_t track_id) {
    auto lock = lock_tag_writes();
    const auto target = tagwriter::undo_target(*this, track_id);
    if (!target) return std::unexpected(target.error());
    const TrackFile& track = *target;
    auto backup = backups::newest_id3_backup(pool_, track_id);
    if (!backup) return std::unexpected(backup.error().message);
    if (!*backup) return std::unexpected("there is no ID3 repair to undo");
    auto restored = tagwriter::restore_id3(track.path, (*backup)->id3, (*backup)->written_hash);
    if (!restored) {
        if (restored.error().is<tagwriter::WriteError::Changed>()) {
            return std::unexpected("cannot undo: the file changed since the repair");
        }
        return std::unexpected(restored.error().message());
    }
    return tagwriter::finish_undo(*this, track, track_id, "id3_backups", (*backup)->id);
}

}  // namespace quillet::catalogue
