#pragma once

// Query records as parameter objects of the API document, for the document and its tests only;
// readers of query strings include query_string.hpp.

#include <string_view>

#include "core/json/schema.hpp"
#include "model/list_query_reader.hpp"
#include "model/query_string.hpp"

namespace quillet::model {

namespace detail {

json::SchemaJson query_parameter(const QueryKey& key, std::string_view description);

}  // namespace detail

// The record's keys as parameter objects of the API document, in field order.
template <class R>
json::SchemaJson query_parameters() {
    json::SchemaJson list = json::SchemaJson::array();
    for (const auto& field : QueryFields<R>::fields())
        list.push_back(detail::query_parameter(field.key, field.description));
    return list;
}

// The query parameters of the album, track and artist list operations, in field order.
json::SchemaJson list_query_parameters();

}  // namespace quillet::model
