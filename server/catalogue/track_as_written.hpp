#pragma once

#include <cstdint>
#include <optional>

#include "model/track.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/scanned_file.hpp"

namespace quillet::catalogue {

// The record the track would show once `file` (its file read again) were written over its rows
// and settled as a scan does, without storing anything: the rows are written in a transaction on
// the writer that is rolled back. They never leave the connection's memory, so a catalogue whose
// disk is full still answers. Artists that only those rows created are left out of its artist list
// (its artist text names them), and an album that only they created leaves it without an album
// id. None when there is no such track. Any thread; holds the writer meanwhile.
Result<std::optional<model::Track>> track_as_written(Library& library, std::int64_t source_id,
                                                     std::int64_t track_id,
                                                     const ScannedFile& file);

}  // namespace quillet::catalogue
