#pragma once

#include <cstdint>

#include "model/admin.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::scanner {

// Brings the rows of one source in line with the files under its root, waiting for a running scan
// first (Library::begin_scan). `full` reads every file again; otherwise only new and changed ones.
// Blocks until the scan has ended; any thread may call it.
catalogue::Result<model::ScanReport> scan_source(catalogue::Library& library,
                                                 std::int64_t source_id, bool full);

}  // namespace quillet::scanner
