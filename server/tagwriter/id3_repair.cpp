/*
 * Takes ID3 tags off the front of catalogued FLAC files and puts them back from backup rows. The
 * repair picks tracks, opens each one against its catalogue entry and hands it to strip_id3, whose
 * hook saves the backup row and marks the track before the new file takes the old one's place. The
 * undo goes by the hash stored in that row: it compares it with the file on disk, passes over rows
 * whose repair the file no longer carries, and restores the tag only onto the exact stream that
 * the repair wrote.
 */
#include "server/tagwriter/id3_repair.hpp"

#include <set>

#include "server/catalogue/tag_backups.hpp"
#include "server/catalogue/track_file_check.hpp"
#include "server/tagwriter/catalogued_target.hpp"
#include "server/tagwriter/id3_strip.hpp"
#include "server/tagwriter/rescan.hpp"
#include "server/tagwriter/undo_recovery.hpp"
#include "server/tagwriter/writable_sources.hpp"

namespace quillet::tagwriter {

namespace {

// The file already has the backup's tag in front of the stream that the repair wrote: the row is
// spent (an undo took it back, or the repair never reached the file).
bool holds_id3_backup(io::FileDescriptor file, const catalogue::Id3Backup& backup) {
    // Sized to the saved tag, so a file shorter than the tag gives a short read and counts as no
    // match. A failed read also gives false, and the undo then classes the row as foreign, not as
    // spent.
    Bytes start(backup.id3.size());
    const auto got = file.read_at(0, start);
    if (!got || *got != start.size() || start != backup.id3) return false;
    // The repair's whole output is the stream that followed the tag, so its hash can be compared
    // with that of the rest of the file. With a tag of 110 bytes, the bytes from 110 to the end
    // are hashed.
    const auto rest = hash_from(file, start.size());
    return rest && *rest == backup.written_hash;
}

}  // namespace

// A failed catalogue lookup ends the search with an error, while an id without a row or a file
// that cannot be opened or read is merely left out.
catalogue::Result<std::vector<std::int64_t>> find_id3_tracks(catalogue::Library& library) {
    WritableSources writable(library);
    auto ids = library.available_track_ids();
    if (!ids) return std::unexpected(ids.error());
    std::vector<std::int64_t> found;
    for (auto id : *ids) {
        auto file = library.track_file(id);
        if (!file) return std::unexpected(file.error());
        if (!*file) continue;
        const catalogue::TrackFile& track = **file;
        // The row and the source are asked first, so that only files which could be repaired are
        // opened at all.
        if (!track.available || track.format != "flac" || !writable.writable(track.source_id)) {
            continue;
        }
        if (auto opened = catalogue::open_track_file(track); opened && has_id3(*opened)) {
            found.push_back(id);
        }
    }
    return found;
}

catalogue::Result<model::TagEditResult> repair_id3(catalogue::Library& library,
                                                   std::span<const std::int64_t> track_ids,
                                                   bool dry_run) {
    // Taken before the search below, so that no other holder of this lock can rewrite a file
    // between its choice and its repair.
    auto lock = library.lock_tag_writes();
    std::vector<std::int64_t> ids(track_ids.begin(), track_ids.end());
    if (ids.empty()) {
        auto found = find_id3_tracks(library);
        if (!found) return std::unexpected(found.error());
        ids = std::move(*found);
    }
    WritableSources writable(library);
    // A set, so a source with many repaired tracks is listed once.
    std::set<std::int64_t> touched;
    model::TagEditResult result{dry_run, {}};

    for (auto track_id : ids) {
        auto& out = result.results.emplace_back();
        out.trackId = track_id;
        // Error is the starting value: the early exits below that mean failure set only a message,
        // and the other outcomes overwrite the status.
        out.status = model::TagStatus::error;
        auto file = library.track_file(track_id);
        if (!file) return std::unexpected(file.error());
        if (!*file) {
            out.message = "track not found";
            continue;
        }
        const catalogue::TrackFile& track = **file;
        out.title = track.rel_path;
        if (!track.available) {
            out.message = "the file is unavailable";
            continue;
        }
        // Comes before the dry-run exit, so a dry run reports a read-only folder just as a real
        // run does.
        if (!writable.writable(track.source_id)) {
            out.message = WriteError{WriteError::ReadOnly{}}.message();
            continue;
        }
        // Stays empty for other formats, which therefore end as unchanged with "no ID3 tag" and
        // are never opened.
        std::optional<OpenTarget> target;
        if (track.format == "flac") {
            auto opened = open_catalogued(track);
            if (!opened) {
                out.message = opened.error().message();
                continue;
            }
            target = std::move(*opened);
        }
        if (!target || !has_id3(target->file)) {
            out.status = model::TagStatus::unchanged;
            out.message = "no ID3 tag";
            continue;
        }
        // A dry run looks no further than the "ID3" mark. What strip_id3 itself refuses, such as a
        // truncated tag, shows only in a real run.
        if (dry_run) {
            out.status = model::TagStatus::changed;
            continue;
        }
        // Set by the hook once the backup row exists, because the rewrite can still fail after
        // that point.
        std::optional<std::int64_t> saved;
        auto stripped = strip_id3(
            *target,
            [&](const Bytes& prefix, const std::string& hash) -> std::expected<void, WriteError> {
                // An error returned from here stops the rewrite, so no file loses its tag without
                // a saved row.
                auto id =
                    catalogue::save_id3_backup(library, track_id, track.rel_path, prefix, hash);
                if (!id) {
                    return std::unexpected(WriteError{WriteError::Backup{id.error().message}});
                }
                saved = *id;
                // Before the rename, so that a crash right after it still has the file re-read.
                mark_written(library, track_id);
                return {};
            });
        if (!stripped) {
            log_rewrite_failure("ID3 repair", track, track_id, stripped.error());
            // The row was saved for a rewrite that then failed. If the failure came before the
            // hook saved anything, there is nothing to retire.
            if (saved) catalogue::retire_backup(library, catalogue::BackupKind::id3_repair, *saved);
            out.message = stripped.error().message();
            continue;
        }
        touched.insert(track.source_id);
        out.status = model::TagStatus::changed;
    }

    // The set is empty after a dry run or when no file was rewritten.
    sources(library, touched);
    return result;
}

std::expected<void, std::string> undo_id3_repair(catalogue::Library& library,
                                                 std::int64_t track_id) {
    auto lock = library.lock_tag_writes();
    const auto target = undo_target(library, track_id);
    if (!target) return std::unexpected(target.error());
    const catalogue::TrackFile& track = *target;
    // Asked before the file is opened, so that a track without any backup is answered without
    // hashing a whole file.
    auto any = catalogue::newest_id3_backup(library, track_id);
    if (!any) return std::unexpected(any.error().message);
    if (!*any) return std::unexpected("there is no ID3 repair to undo");
    auto opened = open_catalogued(track);
    if (!opened) return std::unexpected(opened.error().message());
    const auto file_hash = hash_from(opened->file, 0);
    if (!file_hash) return std::unexpected(file_hash.error());

    // As for tag edits: spent rows take nothing back, the undo goes on to the repair the file
    // carries.
    std::optional<catalogue::Id3Backup> newest;
    // The callback reads the newest row afresh at each call and leaves it in `newest`, which the
    // steps after this one use for the restore.
    auto left = drop_spent_backups(library, catalogue::BackupKind::id3_repair, track_id,
                                   [&]() -> catalogue::Result<std::optional<NewestBackup>> {
                                       auto row = catalogue::newest_id3_backup(library, track_id);
                                       if (!row) return std::unexpected(row.error());
                                       newest = std::move(*row);
                                       if (!newest) return std::nullopt;
                                       // Take a repair that removed 110 bytes and wrote a stream
                                       // with hash H. A file that hashes to H is in_file; one with
                                       // the 110 bytes back in front of a stream hashing to H is
                                       // spent; one edited since by another program matches
                                       // neither and is foreign.
                                       const auto state = newest->written_hash == *file_hash
                                                              ? BackupState::in_file
                                                          : holds_id3_backup(opened->file, *newest)
                                                              ? BackupState::spent
                                                              : BackupState::foreign;
                                       return NewestBackup{newest->id, newest->undo_begun, state};
                                   });
    if (!left) return std::unexpected(left.error().message);
    if (!*left) return std::unexpected("there is no ID3 repair to undo");
    if ((*left)->state != BackupState::in_file) {
        return std::unexpected("cannot undo: the file changed since the repair");
    }
    // Durably before the rename, as for tag edits.
    if (auto begun = begin_undo(library, catalogue::BackupKind::id3_repair, newest->id, track_id,
                                "ID3 undo");
        !begun) {
        return std::unexpected(begun.error());
    }
    auto restored = restore_id3(*opened, newest->id3, newest->written_hash);
    if (!restored) {
        // restore_id3 hashes the file again, so a change made after the hash above still ends in
        // the same sentence as a foreign file, and is not logged as a failed rewrite.
        if (restored.error().is<WriteError::Changed>()) {
            return std::unexpected("cannot undo: the file changed since the repair");
        }
        log_rewrite_failure("ID3 undo", track, track_id, restored.error());
        return std::unexpected(restored.error().message());
    }
    finish_undo(library, track, catalogue::BackupKind::id3_repair, newest->id);
    return {};
}

}  // namespace quillet::tagwriter
