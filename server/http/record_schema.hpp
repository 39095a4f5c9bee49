#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "model/query_parameters.hpp"
#include "server/http/route_description.hpp"

// Making the record handles of a route description, and what they give. Only the route table and
// whoever describes the API include this header; the router keeps the handles without it.
//
//   .query = http::query_record<model::ListQuery>,
//   .reply = http::json_record<model::AlbumPage>,
namespace quillet::http {

// What a record handle gives the API document.
struct RecordSchema {
    // A JSON record: the schema where the record is used: {"$ref": ...} for a named record, an
    // array of those for a list. A query record: the array of its parameter objects, in field
    // order.
    json::SchemaJson schema;
    // The named schemas a JSON record uses, itself first, then what each refers to in turn (names
    // may repeat; the document keeps one per name). Empty for a query record.
    json::NamedSchemas components;
};

namespace detail {

// A schema without a name of its own (told in place, like the settings object) is "object".
template <class T>
struct SchemaName {
    static constexpr std::string_view value = "object";
};
template <json::NamedSchema T>
struct SchemaName<T> {
    static constexpr std::string_view value = json::Schema<T>::name;
};
template <class T>
struct SchemaName<std::vector<T>> {
    static constexpr std::string_view element = SchemaName<T>::value;
    static constexpr std::array<char, element.size() + 2> chars = [] {
        std::array<char, element.size() + 2> out{};
        for (std::size_t i = 0; i < element.size(); ++i)
            out[i] = element[i];
        out[element.size()] = '[';
        out[element.size() + 1] = ']';
        return out;
    }();
    static constexpr std::string_view value{chars.data(), chars.size()};
};

template <class T>
void json_schema(RecordSchema& out) {
    out.schema = json::Schema<T>::property();
    json::References<T>::add(out.components);
    json::References<T>::add_nested(out.components);
}

template <class R>
void query_schema(RecordSchema& out) {
    out.schema = model::query_parameters<R>();
}

}  // namespace detail

// A JSON body or reply: a record or enum with a schema of its own (`json::Schema<T>::name`), a
// list of one, or a type whose schema is told in place (`json::Schema<T>::property()` alone).
template <class T>
inline constexpr RecordType json_record{detail::SchemaName<T>::value, &detail::json_schema<T>};

// A query record (one with `model::QueryFields<R>`).
template <class R>
inline constexpr RecordType query_record{{}, &detail::query_schema<R>};

}  // namespace quillet::http
