#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "lib/sqlite/statement.hpp"

namespace quillet::sqlite {

// The prepared statements of one connection, keyed by their text; the least recently used one is
// finalised when the cache is full. A lent statement is out of the cache until it comes back, so a
// text that is in use twice at once simply gets a second statement.
class StatementCache {
  public:
    explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}

    // Takes the statement of `sql` out of the cache; an empty statement when there is none.
    Statement take(std::string_view sql);
    void give_back(std::string sql, Statement statement);
    std::size_t size() const { return entries_.size(); }

  private:
    using Entry = std::pair<std::string, Statement>;
    std::size_t capacity_;
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace quillet::sqlite
