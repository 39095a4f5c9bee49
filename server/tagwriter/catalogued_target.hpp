#pragma once

#include <expected>

#include "server/catalogue/track_file.hpp"
#include "server/tagwriter/guarded_replace.hpp"
#include "server/tagwriter/write_error.hpp"

namespace quillet::tagwriter {

// The file of a catalogue track opened for a rewrite, provided it is still the file the catalogue
// knows (catalogue::check_track_file on the opened descriptor); otherwise NotCatalogued, logged
// with what did not fit. Every read for the rewrite and the rewrite itself then use that one
// open file, so a swap of the path after the check cannot slip in.
std::expected<OpenTarget, WriteError> open_catalogued(const catalogue::TrackFile& track);

}  // namespace quillet::tagwriter
