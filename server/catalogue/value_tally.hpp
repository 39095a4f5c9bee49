#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/sqlite/statement.hpp"

// Counting column values in the program the way a grouped statement counts them, for summaries
// that read a table once instead of grouping it once per column.
namespace quillet::catalogue::query {

// A value read from a result column, with its storage class.
struct StoredValue {
    sqlite::ColumnType type = sqlite::ColumnType::null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;  // of a text or a blob

    static StoredValue read(sqlite::Row& row, int column);
    // The same when the column's storage class is known already.
    static StoredValue read(sqlite::Row& row, int column, sqlite::ColumnType type);
    bool is_null() const { return type == sqlite::ColumnType::null; }
    bool operator==(const StoredValue&) const = default;
};

// The collating sequences of the catalogue's columns: byte order, or NOCASE (ASCII letters folded
// to lower case, then byte order).
enum class Collation { binary, nocase };

// Negative, zero or positive as the database orders two values: null first, then numbers by value
// (integers and reals together), then texts under `collation`, then blobs by their bytes.
int compare(const StoredValue& a, const StoredValue& b, Collation collation);

// The number of times each value was seen. Values the database would put in one group (equal under
// `collation`) are counted as one group, shown by one of them; the catalogue's columns never hold
// two such values (integral numbers are stored as integers, genre names are unique regardless of
// case).
class ValueTally {
  public:
    explicit ValueTally(Collation collation = Collation::binary) : collation_(collation) {}

    void add(const StoredValue& value, std::int64_t count = 1);
    void add(StoredValue&& value, std::int64_t count = 1);
    // The value of a result column (of storage class `type`, when known); integers, the common
    // case, without an intermediate value.
    void add(sqlite::Row& row, int column);
    void add(sqlite::Row& row, int column, sqlite::ColumnType type);

    // Visits every value seen with its count, in no particular order and before values that the
    // database would group together are merged.
    template <class Visit>
    void each(Visit&& visit) const {
        for (const auto& [integer, count] : integers_)
            visit(integer_value(integer), count);
        for (const auto& [bytes, count] : texts_)
            visit(text_value(bytes), count);
        for (const auto& [value, count] : others_)
            visit(value, count);
        if (run_count_ > 0) visit(run_, run_count_);
    }

    // The groups with their counts, values ascending.
    std::vector<std::pair<StoredValue, std::int64_t>> groups() const;

  private:
    static StoredValue integer_value(std::int64_t integer);
    static StoredValue text_value(const std::string& bytes);
    void flush();

    Collation collation_;
    // Rows of one album or folder come together: a run of equal values is counted before it is
    // looked up.
    StoredValue run_;
    std::int64_t run_count_ = 0;
    std::unordered_map<std::int64_t, std::int64_t> integers_;
    std::unordered_map<std::string, std::int64_t> texts_;
    std::vector<std::pair<StoredValue, std::int64_t>> others_;
};

}  // namespace quillet::catalogue::query
