#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What a route takes and answers, as the route table declares it next to its handler. The router
// reads the method, the path and the body limit; whoever describes the API reads the rest.
namespace quillet::http {

// Request bodies up to this size are read; a larger one is refused with 413.
inline constexpr std::size_t default_body_limit = 2 * 1024 * 1024;

struct RecordSchema;  // server/http/record_schema.hpp

// A record type named by a route (its query, body or reply record) without the record's own
// headers: the record's declared name and a function giving its schema from its declaration.
// Made by `json_record<T>` or `query_record<R>` (server/http/record_schema.hpp); the empty handle
// means the route has no such record.
struct RecordType {
    std::string_view name = {};  // "AlbumDetail", "Track[]"; empty for a query record
    void (*schema)(RecordSchema& out) = nullptr;

    explicit operator bool() const { return schema != nullptr; }
    bool operator==(const RecordType&) const = default;
};

// How a handler reads a path parameter: `integer` through `path_id` (a signed 64-bit id, 400
// when it is not one), `text` through `path_text`.
enum class ParamType { integer, text };

struct PathParam {
    std::string name = {};  // as in the pattern, without braces
    ParamType type = ParamType::text;
    // A text segment the handler reads as a declared enum (`json_record<E>`): the API document
    // names its values through the enum's schema. None for a plain id or text.
    RecordType values = {};

    bool operator==(const PathParam&) const = default;
};

struct RouteDescription {
    std::string method = {};  // "GET", "POST", ...
    std::string path = {};    // the pattern: "/api/albums/{id}"
    // The `{name}` segments of the pattern, in order; the router refuses a description whose
    // names differ from the pattern's.
    std::vector<PathParam> params = {};
    RecordType query = {};  // none: the handler reads no query string
    RecordType body = {};   // none: the handler reads no JSON body
    std::size_t body_limit = default_body_limit;
    // The JSON of a success reply; none when the reply is no JSON record (empty, a redirect, a
    // file, a page, an image).
    RecordType reply = {};
    // Every status the handler answers, ascending. The framework's own answers before the handler
    // runs (403 of the host and origin checks, 404 and 405 of routing, 413 of a body over the
    // limit) are not listed.
    std::vector<unsigned> statuses = {};

    bool operator==(const RouteDescription&) const = default;
};

}  // namespace quillet::http
