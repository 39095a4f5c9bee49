#pragma once

#include "server/catalogue/pool.hpp"

namespace quillet::catalogue {

// Puts off the merging of the search index's segments while a scan writes its batches. The
// full-text index keeps each commit's rows as a new segment and, by default, merges a few
// segments after every commit; over a scan of many batches that merging rewrites the index
// again and again, a large part of the single writer's work. Paused, segments are still merged
// when many of one size have gathered, so lookups stay quick; the usual merging is back when the
// guard is dropped and carries on with later writes.
//
// A crash while paused leaves the setting stored; the next scan puts it back when it ends.
class PausedSearchMerges {
  public:
    explicit PausedSearchMerges(db::Pool& pool);
    ~PausedSearchMerges();
    PausedSearchMerges(const PausedSearchMerges&) = delete;
    PausedSearchMerges& operator=(const PausedSearchMerges&) = delete;

  private:
    db::Pool& pool_;
};

}  // namespace quillet::catalogue
