#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "server/catalogue/library.hpp"

namespace quillet::tagwriter {

// Which music folders one edit or repair may write to: the flags of the last scan's probes, and a
// fresh probe of a folder found read-only then, which may have been remounted writable since.
// Each folder is probed again at most once per object. Made under the tag-write lock.
class WritableSources {
  public:
    explicit WritableSources(catalogue::Library& library)
        : library_(library), flags_(library.writable_sources()) {}

    bool writable(std::int64_t source_id);

  private:
    catalogue::Library& library_;
    std::map<std::int64_t, bool> flags_;
    std::set<std::int64_t> probed_;
};

}  // namespace quillet::tagwriter
