#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/sqlite/statement.hpp"
#include "model/list_query.hpp"

// How a list query becomes statement fragments. Nothing a client sends is written into statement
// text: values are bound to placeholders, and the text is made only of fixed fragments chosen by
// whitelist and placeholder lists as long as the value lists.
namespace quillet::catalogue::query {

// Either empty or " WHERE " and the conditions joined by " AND ", with the values for its
// placeholders in order. The conditions use the aliases t (tracks), s (sources), al (albums).
struct WhereFragment {
    std::string text;
    std::vector<sqlite::Value> values;

    // The conditions without the leading " WHERE ", for a statement that adds its own; empty
    // when there are none.
    std::string_view conditions() const;
};

WhereFragment filters(const model::ListQuery& query);

struct PageWindow {
    std::int64_t limit = 100;  // 1..1000, 100 when absent
    std::int64_t offset = 0;   // never negative
};

PageWindow page_window(const model::ListQuery& query);

// The ids of the page `window` out of a whole list in its order.
std::vector<std::int64_t> page_of(const std::vector<std::int64_t>& ids, const PageWindow& window);

// "DESC" for exactly "desc", else "ASC".
std::string_view direction(const model::ListQuery& query);

// The ORDER BY keys (without "ORDER BY") of each list.
std::string album_order(const model::ListQuery& query);
std::string track_order(const model::ListQuery& query);
std::string artist_order(const model::ListQuery& query);

// The pieces of a comma-separated list, trimmed of white space, empty pieces dropped.
std::vector<std::string> split_list(std::string_view list);

// The number of Unicode scalar values in UTF-8 text.
std::size_t character_count(std::string_view utf8);

// "%text%" for a LIKE written with ESCAPE '\', the backslash, "%" and "_" of `text` escaped so
// that they match themselves.
std::string like_pattern(std::string_view text);

// A search for a text inside catalogue columns: every character of the text stands for itself
// and ASCII letters match either case, as LIKE compares them. SQLite's LIKE and FTS5 read a text
// only up to its first NUL, so a text holding a NUL is matched with instr over the lower-cased
// column, which compares every byte; other texts keep LIKE.
class SubstringSearch {
  public:
    explicit SubstringSearch(std::string_view text);

    // "`column` holds the text", with the text bound at `parameter` ("?" or a numbered "?1").
    std::string condition(std::string_view column, std::string_view parameter = "?") const;
    // The value to bind at the condition's parameter.
    const std::string& value() const { return value_; }
    // False for a text that the full-text index cannot be asked for (it holds a NUL).
    bool full_text_allowed() const { return !nul_; }

  private:
    bool nul_;
    std::string value_;
};

// Writes `ids` as decimal integers joined by ",": the only values ever written into statement text.
std::string id_list(const std::vector<std::int64_t>& ids);

}  // namespace quillet::catalogue::query
