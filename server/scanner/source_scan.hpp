#pragma once

#include <cstddef>
#include <cstdint>
#include <stop_token>

#include "model/admin.hpp"
#include "server/catalogue/held_scan_upkeep.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::scanner {

// Brings the rows of one source in line with the files under its root, waiting for a running scan
// first (Library::begin_scan). `full` reads every file again; otherwise only new and changed ones.
// Blocks until the scan has ended; any thread may call it.
//
// A stop requested through `stop` is noticed between folders and between files: the scan then
// ends with the error "scan stopped", keeping the batches written so far and marking nothing
// missing or offline. A scan that fails is logged at error level with its error ("scan failed"),
// a stopped one at info level; an exception inside the scan ends it as a failure.
//
// The first scan of a source without rows holds the search index and, in a catalogue without
// tracks, the secondary indexes back until after its batches (catalogue::HeldScanUpkeep), its
// search rows indexed `held_search_rows_per_part` at a time as they gather; the catalogue ends the
// same either way. `hold_first_scan_upkeep` false writes row by row instead.
struct ScanOptions {
    bool hold_first_scan_upkeep = true;
    std::size_t held_search_rows_per_part = catalogue::kHeldSearchRowsPerPart;
};
catalogue::Result<model::ScanReport> scan_source(catalogue::Library& library,
                                                 std::int64_t source_id, bool full,
                                                 std::stop_token stop = {},
                                                 ScanOptions options = {});

// The error of a scan ended by its stop request.
bool is_scan_stopped(const catalogue::db::Error& error);

}  // namespace quillet::scanner
