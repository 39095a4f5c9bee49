#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>

#include "model/tag_edit.hpp"
#include "server/catalogue/library.hpp"
#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/guarded_replace.hpp"

// Tag edits of the FLAC files of catalogue tracks, each with an undo backup in the catalogue.
// Each call holds the library's tag-write lock for its whole run, the rescans of the touched
// sources included; any thread may call them. Per-track problems end up in the results; only a
// failed track lookup ends a whole edit with an error.
namespace quillet::tagwriter {

// The observer sees the steps of each file's rewrite.
catalogue::Result<model::TagEditResult> edit_tags(catalogue::Library& library,
                                                  std::span<const std::int64_t> track_ids,
                                                  const model::TagEdit& edit,
                                                  const CoverRequest& cover, bool dry_run,
                                                  const StepObserver& observer = {});

// With `only_missing`, each edit fills only the fields (and the cover) that its file lacks.
catalogue::Result<model::TagEditResult> edit_tags_each_missing(
    catalogue::Library& library, std::span<const std::pair<std::int64_t, model::TagEdit>> edits,
    const CoverRequest& cover, bool dry_run, bool only_missing, const StepObserver& observer = {});

// Takes back the newest edit that the track's file carries: restores the file as it was before
// that edit. The failure is the sentence to show, and with it the file is as it was. Rows the
// file shows spent are removed first and take nothing back (undo_recovery.hpp): after any crash,
// each successful undo has taken back exactly one edit. The undo's start is recorded durably on
// its row before the rename; an undo that cannot record it fails. Once the restored file is
// renamed into place the undo has succeeded, also when the catalogue then refuses to delete the
// used row or to rescan (the row is recognised as spent later, the file read by the next scan).
// The observer sees the steps of the rewrite.
std::expected<void, std::string> undo_tag_edit(catalogue::Library& library, std::int64_t track_id);
std::expected<void, std::string> undo_tag_edit(catalogue::Library& library, std::int64_t track_id,
                                               const StepObserver& observer);

}  // namespace quillet::tagwriter
