/*
 * Moves statements between callers and a recency-ordered list, with an index whose keys view the
 * list's own strings.
 */
#include "lib/sqlite/statement_cache.hpp"

namespace quillet::sqlite {

Statement StatementCache::take(std::string_view sql) {
    auto found = index_.find(sql);
    if (found == index_.end()) return Statement();
    auto entry = found->second;
    // Goes before the list entry, which owns the key's text.
    index_.erase(found);
    Statement statement = std::move(entry->second);
    entries_.erase(entry);
    return statement;
}

void StatementCache::give_back(std::string sql, Statement statement) {
    // A statement turned away here is finalised on return.
    if (capacity_ == 0 || index_.contains(sql)) return;
    statement.reset();
    entries_.emplace_front(std::move(sql), std::move(statement));
    index_.emplace(entries_.front().first, entries_.begin());
    if (entries_.size() > capacity_) {
        index_.erase(entries_.back().first);
        entries_.pop_back();
    }
}

}  // namespace quillet::sqlite
