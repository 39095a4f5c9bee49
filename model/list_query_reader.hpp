#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "model/list_query.hpp"
#include "model/query_string.hpp"

namespace quillet::model {

template <>
struct QueryFields<ListQuery> {
    static std::span<const QueryField<ListQuery>> fields();
};

// Reads the query component of a list request (the text after the first "?", empty when there
// is none) as application/x-www-form-urlencoded pairs. Unknown keys are skipped; a known key
// given twice fails with "duplicate field `{key}`"; a value that does not read fails with the
// key, ": " and the reason ("limit: invalid digit found in string"). A list filter is one value
// with its items separated by commas, so an item cannot itself hold a comma.
std::expected<ListQuery, std::string> read_list_query(std::string_view query);

}  // namespace quillet::model
