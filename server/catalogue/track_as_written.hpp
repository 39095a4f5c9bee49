#pragma once

#include <cstdint>
#include <optional>

#include "model/track.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/scanned_file.hpp"

namespace quillet::catalogue {

// The record the track would show once `file` (its file read again) were written over its rows,
// as a scan writes it, without storing anything: the rows are written in a transaction on the
// writer that is rolled back. They never leave the connection's memory, so a catalogue whose disk
// is full still answers. None when there is no such track. Any thread; holds the writer meanwhile.
Result<std::optional<model::Track>> track_as_written(Library& library, std::int64_t source_id,
                                                     std::int64_t track_id,
                                                     const ScannedFile& file);

}  // namespace quillet::catalogue
