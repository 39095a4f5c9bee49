#include "server/catalogue/paused_search_merges.hpp"

#include <string>

#include "core/log/log.hpp"

namespace quillet::catalogue {

namespace {

// SQLite's full-text index merges this many segments of one size at a time by default.
constexpr int kUsualMerge = 4;

// The setting only decides when segments are merged, never what the index finds: a failure to
// change it is logged and the scan goes on.
void set_automerge(db::Pool& pool, int segments) {
    auto db = pool.write();
    auto set = db->exec("INSERT INTO tracks_fts (tracks_fts, rank) VALUES ('automerge', " +
                        std::to_string(segments) + ")");
    if (!set) {
        log::get("scanner")->warn("cannot set search index merging error={}", set.error().message);
    }
}

}  // namespace

PausedSearchMerges::PausedSearchMerges(db::Pool& pool) : pool_(pool) {
    set_automerge(pool_, 0);
}

PausedSearchMerges::~PausedSearchMerges() {
    set_automerge(pool_, kUsualMerge);
}

}  // namespace quillet::catalogue
