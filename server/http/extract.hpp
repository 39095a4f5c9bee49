#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "core/json/record.hpp"
#include "model/query_string.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// Extractors: each reads one input of a handler from the request, or gives the framework's
// plain-text rejection, which the handler returns as it is.
//
//   auto id = http::path_id(request);
//   if (!id) return std::move(id.error());
namespace quillet::http {

// The path parameter at `index` as a signed 64-bit id (decimal, one optional sign). Refused with
// 400 "Invalid URL: Cannot parse `{value}` to a `i64`": "i64" is the name these texts give the
// signed 64-bit integer type, as they name "u32" and "f64" elsewhere.
std::expected<std::int64_t, Reply> path_id(const Request& request, std::size_t index = 0);

// The path parameter at `index` as text; 400 "Invalid URL: Invalid UTF-8 in `{name}`" when the
// percent-decoded bytes are not UTF-8.
std::expected<std::string, Reply> path_text(const Request& request, std::size_t index = 0);

// 400 "Failed to deserialize query string: {message}".
Reply query_rejection(std::string_view message);

// The query string as the record R (one with `model::QueryFields<R>`, ListQuery among them).
template <class R>
std::expected<R, Reply> query(const Request& request) {
    auto read = model::read_query<R>(request.query);
    if (!read) return std::unexpected(query_rejection(read.error()));
    return std::move(*read);
}

// 415 when the Content-Type is missing or names neither application/json nor an application type
// with the suffix +json; nothing when the body may be read as JSON.
std::optional<Reply> json_content_type_rejection(const Request& request);

// 400 "Failed to parse the request body as JSON: ..." for malformed JSON, 422 "Failed to
// deserialize the JSON body into the target type: ..." for JSON the record refuses.
Reply json_rejection(const json::ReadError& error);

// The body as the record R, read by its strict JSON reader.
template <class R>
std::expected<R, Reply> json_body(const Request& request) {
    if (auto refused = json_content_type_rejection(request))
        return std::unexpected(std::move(*refused));
    auto read = json::read<R>(request.body);
    if (!read) return std::unexpected(json_rejection(read.error()));
    return std::move(*read);
}

}  // namespace quillet::http
