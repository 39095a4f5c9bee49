#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "model/tag_edit.hpp"
#include "server/catalogue/library.hpp"

// The removal of ID3 tags in front of the FLAC streams of catalogue tracks, each with an undo
// backup in the catalogue. Repair and undo hold the library's tag-write lock for their whole run,
// the rescans of the touched sources included; any thread may call them.
namespace quillet::tagwriter {

// Available FLAC tracks of writable sources whose file (still the catalogued one) starts with an
// ID3 tag, ascending. Takes no lock of its own: repair_id3 calls it under the tag-write lock.
catalogue::Result<std::vector<std::int64_t>> find_id3_tracks(catalogue::Library& library);

// An empty list repairs every track find_id3_tracks names. Per-track problems end up in the
// results; only a failed track lookup ends the repair with an error.
catalogue::Result<model::TagEditResult> repair_id3(catalogue::Library& library,
                                                   std::span<const std::int64_t> track_ids,
                                                   bool dry_run);

// Puts back the ID3 tag that the newest repair the file carries removed; the failure is the
// sentence to show, and with it the file is as it was. Spent rows are handled as for tag edits
// (tag_edits.hpp).
std::expected<void, std::string> undo_id3_repair(catalogue::Library& library,
                                                 std::int64_t track_id);

}  // namespace quillet::tagwriter
