/*
 * Applies tag and cover edits to the FLAC files of catalogue tracks, and takes them back one edit
 * at a time. An edit handles its tracks in request order: it reads the metadata from one open
 * file, plans the changes, checks that they can be written, and rewrites the file. The rewrite
 * calls back before its rename to save the displaced metadata as a backup row, which a later undo
 * restores. Both directions take the same library lock and compare the backup rows with the file's
 * present head, so rows that no longer stand for an edit in the file are cleared first.
 */
#include "server/tagwriter/tag_edits.hpp"

#include <set>

#include "core/hash/blake3.hpp"
#include "core/log/log.hpp"
#include "core/text/utf8.hpp"
#include "formats/flac_layout.hpp"
#include "formats/flac_metadata.hpp"
#include "server/catalogue/tag_backups.hpp"
#include "server/tagwriter/catalogued_target.hpp"
#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/metadata_write.hpp"
#include "server/tagwriter/rescan.hpp"
#include "server/tagwriter/tag_edit_plan.hpp"
#include "server/tagwriter/undo_recovery.hpp"
#include "server/tagwriter/writable_sources.hpp"

namespace quillet::tagwriter {

namespace {

using model::TagStatus;

// Changes only a to z, whatever the locale, and leaves other bytes alone: "wav" becomes "WAV".
std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The fields the file already has are left out, so that only the missing ones get filled.
void drop_present_fields(model::TagEdit& edit, const formats::TrackTags& current) {
    // A reset field looks to the plan like one that was never requested, so the value in the file
    // stays.
    if (current.title) edit.title.reset();
    if (current.album) edit.album.reset();
    if (current.album_artist) edit.albumArtist.reset();
    if (current.track_no) edit.trackNo.reset();
    if (current.disc_no) edit.discNo.reset();
    if (current.year) edit.year.reset();
    if (current.label) edit.label.reset();
    if (!current.artists.empty()) edit.artists.reset();
    if (!current.genres.empty()) edit.genres.reset();
}

std::string describe(const formats::Picture& picture) {
    return describe_cover(picture.mime, picture.width, picture.height, picture.data.size());
}

// The cover change of one track, or none. `edit` is what the write will do.
std::optional<model::TagChange> cover_change(const CoverEdit& prepared,
                                             const std::optional<formats::Picture>& front,
                                             CoverEdit& edit) {
    // Starting from Keep means that each early return without a change also leaves the pictures
    // out of the write.
    edit = CoverEdit{CoverEdit::Keep{}};
    if (std::holds_alternative<CoverEdit::Remove>(prepared.value)) {
        // Removing a cover that is not there is no change, so the track can still come out as
        // unchanged.
        if (!front) return std::nullopt;
        edit = prepared;
        return model::TagChange{"cover", describe(*front), std::nullopt};
    }
    if (const auto* set = std::get_if<CoverEdit::Set>(&prepared.value)) {
        // Only the image bytes are compared. Setting the same picture again therefore plans
        // nothing, even if its stored type or dimensions differ.
        if (front && front->data == set->data) return std::nullopt;
        edit = prepared;
        return model::TagChange{
            "cover", front ? std::optional<std::string>(describe(*front)) : std::nullopt,
            describe_cover(set->mime, set->width, set->height, set->data.size())};
    }
    return std::nullopt;
}

}  // namespace

// Pairs every id with a copy of the one edit and runs the per-track version with only_missing off.
// Repeated ids are kept: in a real run the second pass reads the file the first one wrote and
// normally reports it unchanged, while in a dry run both report the same changes.
catalogue::Result<model::TagEditResult> edit_tags(catalogue::Library& library,
                                                  std::span<const std::int64_t> track_ids,
                                                  const model::TagEdit& edit,
                                                  const CoverRequest& cover, bool dry_run,
                                                  const StepObserver& observer) {
    std::vector<std::pair<std::int64_t, model::TagEdit>> edits;
    edits.reserve(track_ids.size());
    for (auto id : track_ids)
        edits.emplace_back(id, edit);
    return edit_tags_each_missing(library, edits, cover, dry_run, false, observer);
}

catalogue::Result<model::TagEditResult> edit_tags_each_missing(
    catalogue::Library& library, std::span<const std::pair<std::int64_t, model::TagEdit>> edits,
    const CoverRequest& cover, bool dry_run, bool only_missing, const StepObserver& observer) {
    // Held until the return, so no other edit or undo that takes this lock can come between
    // reading a file, saving its backup and replacing it.
    auto lock = library.lock_tag_writes();
    WritableSources writable(library);
    // The cover is prepared once for all tracks. A failure is kept here instead of returned,
    // because a track that needs no cover can still be edited.
    const auto prepared = prepare_cover(cover, library.artwork_store());
    // A set, so that a source with many edited tracks is passed on once for the rescan.
    std::set<std::int64_t> touched;
    model::TagEditResult result{dry_run, {}};

    for (const auto& [track_id, requested] : edits) {
        auto& out = result.results.emplace_back();
        out.trackId = track_id;
        // Error is the starting status, so each early exit below only has to set its message. A
        // path that succeeds must set the status itself.
        out.status = TagStatus::error;
        auto file = library.track_file(track_id);
        if (!file) return std::unexpected(file.error());
        // The outer result tells whether the lookup worked, the inner one whether the track
        // exists. An unknown id is a problem of this track alone, and the rest go on.
        if (!*file) {
            out.message = "track not found";
            continue;
        }
        const catalogue::TrackFile& track = **file;
        if (!track.available) {
            out.message = "the file is unavailable (folder offline or file missing)";
            continue;
        }
        if (track.format != "flac") {
            out.message = "tag editing supports FLAC only for now (this file is " +
                          upper_ascii(track.format) + ")";
            continue;
        }
        // The plan, the checks and the write all work on this one open file.
        auto target = open_catalogued(track);
        if (!target) {
            // The message for a file that is no longer the catalogued one is shown as it is; other
            // failures get a prefix saying that reading went wrong.
            out.message = target.error().is<WriteError::NotCatalogued>()
                              ? target.error().message()
                              : "cannot read the file: " + target.error().message();
            continue;
        }
        auto layout = formats::read_layout_from_handle(target->file);
        if (!layout) {
            out.message = "cannot read the file: " + layout.error().message();
            continue;
        }
        const auto current =
            formats::from_vorbis(formats::read_vorbis_comments(layout->head, *layout));
        // The result carries the title from before the edit. Without one it falls back to the file
        // name without its extension, decoded leniently because a path need not be valid UTF-8.
        if (current.title) {
            out.title = *current.title;
        } else {
            out.title = text::decode_utf8_lossy(track.path.stem().string());
        }

        model::TagEdit edit = requested;
        if (only_missing) drop_present_fields(edit, current);
        const auto planned = plan(edit, current);
        std::optional<formats::Picture> front;
        for (auto& picture : formats::read_pictures(layout->head, *layout)) {
            // Type 3 is the front cover in FLAC picture blocks. The first one found counts, and
            // other pictures are ignored when the cover change is worked out.
            if (picture.picture_type == 3) {
                front = std::move(picture);
                break;
            }
        }

        CoverEdit cover_edit{CoverEdit::Keep{}};
        std::optional<model::TagChange> cover_changed;
        // When only missing values are filled and the file has a front cover, the requested image
        // plays no part, so even an unusable one does not stop the tag changes.
        if (!(only_missing && front)) {
            // An unusable cover refuses the whole track, tags included, before any change is
            // listed.
            if (!prepared) {
                out.message = prepared.error();
                continue;
            }
            cover_changed = cover_change(*prepared, front, cover_edit);
        }
        // Decided before the repair and read-only checks: a damaged or read-only file for which
        // nothing would change is reported as unchanged, not as an error.
        if (planned.empty() && !cover_changed) {
            out.status = TagStatus::unchanged;
            continue;
        }
        // Filled in before the checks below, so a refused track still shows what the edit would
        // have changed.
        out.changes = tag_changes(planned);
        if (cover_changed) out.changes.push_back(*cover_changed);

        if (layout->id3_len != 0) {
            out.message =
                "this file needs repair before its tags can be edited (it starts with an ID3 tag)";
            continue;
        }
        if (!layout->is_clean()) {
            out.message =
                "this file needs repair before its tags can be edited (its metadata "
                "blocks are damaged)";
            continue;
        }
        if (!writable.writable(track.source_id)) {
            out.message = WriteError{WriteError::ReadOnly{}}.message();
            continue;
        }
        const auto changes = field_changes(planned);
        // A dry run ends here, ahead of the clearing of backup rows, so it alters neither the file
        // nor its history.
        if (dry_run) {
            // What the write would refuse before writing, the dry run refuses too.
            if (auto writable_blocks = check_write(*layout, changes, cover_edit);
                !writable_blocks) {
                out.message = writable_blocks.error().message();
                continue;
            }
            out.status = TagStatus::changed;
            continue;
        }

        // Rows the file shows spent go before the new row is added on top of them.
        std::optional<catalogue::TagBackup> newest;
        // A failure here is only logged, since the new edit does not depend on the old rows being
        // gone. An undo clears them again before it picks a row.
        if (auto dropped = drop_spent_tag_backups(library, track_id, *layout, newest); !dropped) {
            log::get("tagwriter")
                ->warn("track {}: cannot clear spent backups: {}", track_id,
                       dropped.error().message);
        }
        std::optional<std::int64_t> saved;
        // The hash is taken from the head that the plan was made from, read through this same open
        // file.
        auto written = write_metadata_guarded(
            *target, changes, cover_edit, hash::hex(hash::hash(layout->head)),
            [&](const Written& displaced,
                const std::string& head_hash) -> std::expected<void, WriteError> {
                std::optional<std::vector<std::uint8_t>> pictures;
                // No value means that the edit leaves the cover alone. An empty byte list means
                // that the cover changes and the file had no pictures, so the undo has to return
                // to none. Merging the two would lose that difference.
                if (!cover_edit.keeps()) pictures = pack_pictures(displaced.pictures);
                // A file without a comment block is saved with an empty body.
                auto id = catalogue::save_tag_backup(
                    library, track_id, track.rel_path,
                    displaced.comment_body ? std::span<const std::uint8_t>(*displaced.comment_body)
                                           : std::span<const std::uint8_t>(),
                    pictures, head_hash);
                // Handed back to the writer as its own error, so that an edit without a backup is
                // not treated as ready for the rename.
                if (!id) {
                    return std::unexpected(WriteError{WriteError::Backup{id.error().message}});
                }
                // Remembered outside the callback, because the write can still fail after the row
                // has been saved.
                saved = *id;
                // Before the rename, so that a crash right after it still has the file re-read.
                mark_written(library, track_id);
                return {};
            },
            observer);
        if (!written) {
            log_rewrite_failure("tag write", track, track_id, written.error());
            // The saved row describes an edit that was reported as failed, so it is retired. If
            // the failure came before the row was saved, there is nothing to retire.
            if (saved) catalogue::retire_backup(library, catalogue::BackupKind::tag_edit, *saved);
            out.message = written.error().message();
            continue;
        }
        (void)catalogue::prune_tag_backups(library, track_id);
        // Only tracks that were written get this far, so a dry run or a request without changes
        // passes an empty set to the rescan.
        touched.insert(track.source_id);
        out.status = TagStatus::changed;
    }

    // The files are written whatever the rescans say; hiding that behind an error would invite
    // the same edit again.
    sources(library, touched);
    return result;
}

std::expected<void, std::string> undo_tag_edit(catalogue::Library& library, std::int64_t track_id) {
    return undo_tag_edit(library, track_id, {});
}

std::expected<void, std::string> undo_tag_edit(catalogue::Library& library, std::int64_t track_id,
                                               const StepObserver& observer) {
    auto lock = library.lock_tag_writes();
    const auto found = undo_target(library, track_id);
    if (!found) return std::unexpected(found.error());
    const catalogue::TrackFile& track = *found;
    // Asked before the file is opened, so a track without any backup gets its answer without the
    // file being read.
    auto any = catalogue::newest_tag_backup(library, track_id);
    if (!any) return std::unexpected(any.error().message);
    if (!*any) return std::unexpected("there is no earlier tag edit to undo");
    auto target = open_catalogued(track);
    if (!target) return std::unexpected(target.error().message());
    auto layout = formats::read_layout_from_handle(target->file);
    if (!layout) return std::unexpected(layout.error().message());

    // Rows that the file shows spent (taken back by an undo that could not delete them, or left by
    // an edit that never reached the file) are not what this undo takes back: it goes on to the
    // edit the file carries.
    std::optional<catalogue::TagBackup> newest;
    auto left = drop_spent_tag_backups(library, track_id, *layout, newest);
    // Unlike in an edit, a failure to clear ends the undo: a spent row that stayed on top would
    // hide the edit that is to be taken back.
    if (!left) return std::unexpected(left.error().message);
    // Asked a second time because every row found above may have been spent and removed.
    if (!*left) return std::unexpected("there is no earlier tag edit to undo");
    // Any other state means that the file's metadata is not known to be what this edit wrote, and
    // restoring would discard later changes.
    if ((*left)->state != BackupState::in_file) {
        return std::unexpected(
            "cannot undo: file metadata changed since this edit (or backup predates conflict "
            "checks)");
    }
    // The clearing has filled this in whenever it reports a row as left, which the checks above
    // have made sure of.
    const auto& row = *newest;
    // Durably before the rename: after a crash the row says that this undo may have reached the
    // file, and the track is read again. Without that record the undo does not go on.
    if (auto begun =
            begin_undo(library, catalogue::BackupKind::tag_edit, row.id, track_id, "tag undo");
        !begun) {
        return std::unexpected(begun.error());
    }
    std::optional<std::vector<Bytes>> pictures;
    // Without stored pictures the list stays unset, which differs from an empty list: the edit did
    // not touch the cover, so there is none to restore.
    if (row.pictures) pictures = unpack_pictures(*row.pictures);
    // The hash stored with the row is that of the head the edit wrote, so the restore is tied to
    // that state of the file.
    auto restored =
        restore_checked(*target, row.vorbis_block, pictures, row.written_hash, observer);
    // The row is not deleted on this path, so the edit keeps its backup for another attempt.
    if (!restored) {
        log_rewrite_failure("tag undo", track, track_id, restored.error());
        return std::unexpected(restored.error().message());
    }
    // From the rename on, the undo has happened: what the catalogue refuses now is logged, and
    // the answer is success.
    finish_undo(library, track, catalogue::BackupKind::tag_edit, row.id);
    return {};
}

}  // namespace quillet::tagwriter
