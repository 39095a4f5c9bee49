#pragma once

#include <cstdint>
#include <map>

#include "server/catalogue/library.hpp"

namespace quillet::tagwriter {

// Which music folders one edit or repair may write to: each folder it touches is probed afresh,
// once per object, since it may have been remounted read-only or writable since the last scan.
// The probe is recorded in the catalogue's writable cache, so the sources' `writable` flag (the
// server info) shows what this probe found. Made under the tag-write lock.
class WritableSources {
  public:
    explicit WritableSources(catalogue::Library& library) : library_(library) {}

    bool writable(std::int64_t source_id);

  private:
    catalogue::Library& library_;
    std::map<std::int64_t, bool> flags_;
};

}  // namespace quillet::tagwriter
