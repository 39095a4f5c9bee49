#pragma once

#include <cstdint>
#include <optional>

#include "model/track.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::scanner {

// The record of a track as the catalogue will show it once a scan has read its file as the file
// is now, stored nowhere (catalogue::track_as_written): for an answer that must tell what a
// rewrite of the file left while the catalogue could not take the rescan (its disk is full). Its
// cover goes to the artwork cache as a scan's would. None when the track is unknown or its file
// cannot be read. Any thread.
catalogue::Result<std::optional<model::Track>> track_as_read(catalogue::Library& library,
                                                             std::int64_t track_id);

}  // namespace quillet::scanner
