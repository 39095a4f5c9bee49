/*
 * Counts how often each value occurs in a column and returns the counts grouped and sorted under a
 * collation. The add overloads gather equal neighbours into a current run, and flush moves a
 * finished run into storage: one map for integers, one for texts and a list for the other types.
 * groups then merges the stored counts with compare, so texts that differ in bytes but are equal
 * under the collation end up as one group.
 */
#include "server/catalogue/value_tally.hpp"

#include <algorithm>
#include <compare>
#include <cstring>
#include <map>

namespace quillet::catalogue::query {

namespace {

using sqlite::ColumnType;

// The order of the storage classes: null, numbers, text, blob.
int rank(ColumnType type) {
    switch (type) {
        case ColumnType::null:
            return 0;
        case ColumnType::integer:
        // Both kinds of number share a rank, so 1 and 1.0 go on to be compared by value.
        case ColumnType::real:
            return 1;
        case ColumnType::text:
            return 2;
        case ColumnType::blob:
            return 3;
    }
    return 0;
}

// Equal and unordered both give 0.
int sign(std::partial_ordering order) {
    if (order == std::partial_ordering::less) return -1;
    if (order == std::partial_ordering::greater) return 1;
    return 0;
}

// An integer against a real, exactly: a long double holds every 64-bit integer.
int compare_numbers(const StoredValue& a, const StoredValue& b) {
    // Two integers are compared as integers; only a pair with a real in it goes through long
    // double.
    if (a.type == ColumnType::integer && b.type == ColumnType::integer) {
        return sign(a.integer <=> b.integer);
    }
    const auto as_long = [](const StoredValue& v) {
        return v.type == ColumnType::integer ? static_cast<long double>(v.integer)
                                             : static_cast<long double>(v.real);
    };
    return sign(as_long(a) <=> as_long(b));
}

// Bytes outside A to Z pass unchanged, so accented letters in UTF-8 keep their case under NOCASE.
unsigned char fold(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Byte order over the common length, then the shorter first. NOCASE folds ASCII letters and, like
// the database's own, stops comparing bytes at a NUL in the first text.
int compare_bytes(const std::string& a, const std::string& b, Collation collation) {
    const std::size_t common = std::min(a.size(), b.size());
    if (collation == Collation::binary) {
        if (const int r = std::memcmp(a.data(), b.data(), common); r != 0) return r < 0 ? -1 : 1;
    } else {
        for (std::size_t i = 0; i < common; ++i) {
            const auto x = static_cast<unsigned char>(a[i]);
            const auto y = static_cast<unsigned char>(b[i]);
            // A NUL in `a` does not continue the loop even when `b` has one too: the difference is
            // then 0, the loop breaks and the lengths decide. So "a\0x" and "a\0y", three bytes
            // each, compare equal.
            if (x != 0 && fold(x) == fold(y)) continue;
            if (const int r = fold(x) - fold(y); r != 0) return r < 0 ? -1 : 1;
            break;
        }
    }
    return sign(a.size() <=> b.size());
}

}  // namespace

StoredValue StoredValue::read(sqlite::Row& row, int column) {
    return read(row, column, row.type(column));
}

// Fills only the member that belongs to the type. Text and blob share `bytes`, so `type` must be
// looked at to tell them apart.
StoredValue StoredValue::read(sqlite::Row& row, int column, sqlite::ColumnType type) {
    StoredValue value;
    value.type = type;
    switch (value.type) {
        case ColumnType::integer:
            value.integer = row.integer(column);
            break;
        case ColumnType::real:
            value.real = row.real(column);
            break;
        case ColumnType::text:
            value.bytes = row.text(column);
            break;
        case ColumnType::blob: {
            const auto blob = row.blob(column);
            value.bytes.assign(blob.begin(), blob.end());
            break;
        }
        case ColumnType::null:
            break;
    }
    return value;
}

int compare(const StoredValue& a, const StoredValue& b, Collation collation) {
    // Different ranks settle the order at once, so the number 9 comes before the text "1". Past
    // this line both values have the same rank, and switching on the type of `a` is enough.
    if (const int r = rank(a.type) - rank(b.type); r != 0) return r < 0 ? -1 : 1;
    switch (a.type) {
        case ColumnType::null:
            return 0;
        case ColumnType::integer:
        case ColumnType::real:
            return compare_numbers(a, b);
        case ColumnType::text:
            return compare_bytes(a.bytes, b.bytes, collation);
        case ColumnType::blob:
            // The collation applies to text alone; blobs are compared by their bytes whatever the
            // caller passes.
            return compare_bytes(a.bytes, b.bytes, Collation::binary);
    }
    return 0;
}

StoredValue ValueTally::integer_value(std::int64_t integer) {
    StoredValue value;
    value.type = ColumnType::integer;
    value.integer = integer;
    return value;
}

StoredValue ValueTally::text_value(const std::string& bytes) {
    StoredValue value;
    value.type = ColumnType::text;
    value.bytes = bytes;
    return value;
}

void ValueTally::add(const StoredValue& value, std::int64_t count) {
    // A count of 0 means there is no current run, whatever run_ still holds, so the count is
    // tested first. For 7, 7, 9 the second 7 raises the count to 2, and the 9 flushes that run and
    // starts its own.
    if (run_count_ > 0 && value == run_) {
        run_count_ += count;
        return;
    }
    flush();
    run_ = value;
    run_count_ = count;
}

// Takes over the value only when it starts a new run; a value that extends the current run is left
// as it was.
void ValueTally::add(StoredValue&& value, std::int64_t count) {
    if (run_count_ > 0 && value == run_) {
        run_count_ += count;
        return;
    }
    flush();
    run_ = std::move(value);
    run_count_ = count;
}

void ValueTally::add(sqlite::Row& row, int column) {
    add(row, column, row.type(column));
}

void ValueTally::add(sqlite::Row& row, int column, sqlite::ColumnType type) {
    if (type != ColumnType::integer) {
        add(StoredValue::read(row, column, type));
        return;
    }
    // An integer is compared with the run directly, so a long run of one id or year is counted
    // without building a StoredValue for each row.
    const std::int64_t integer = row.integer(column);
    if (run_count_ > 0 && run_.type == ColumnType::integer && run_.integer == integer) {
        ++run_count_;
        return;
    }
    flush();
    run_ = integer_value(integer);
    run_count_ = 1;
}

// The maps add up runs of the same value that were not neighbours. Reals, blobs and nulls are
// appended, so one such value can stand in the list several times until groups merges it.
void ValueTally::flush() {
    if (run_count_ == 0) return;
    switch (run_.type) {
        case ColumnType::integer:
            integers_[run_.integer] += run_count_;
            break;
        case ColumnType::text:
            texts_[run_.bytes] += run_count_;
            break;
        case ColumnType::real:
        case ColumnType::blob:
        case ColumnType::null:
            others_.emplace_back(run_, run_count_);
            break;
    }
    // run_ keeps its old value, and this zero alone marks it as stored; without it the next flush
    // would count the run again.
    run_count_ = 0;
}

std::vector<std::pair<StoredValue, std::int64_t>> ValueTally::groups() const {
    const auto less = [this](const StoredValue& a, const StoredValue& b) {
        return compare(a, b, collation_) < 0;
    };
    // Keys are equal when compare gives 0, so under NOCASE "ECM" counted 2 and "ecm" counted 1
    // become one group of 3, shown in the spelling that arrived first. The map's order is also the
    // order of the result.
    std::map<StoredValue, std::int64_t, decltype(less)> merged(less);
    each([&](const StoredValue& value, std::int64_t count) { merged[value] += count; });
    return {merged.begin(), merged.end()};
}

}  // namespace quillet::catalogue::query
