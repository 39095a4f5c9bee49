#pragma once

#include <span>
#include <string_view>
#include <vector>

// What the API document says of each operation beyond what its route description gives: the
// operation id, the summary, the statuses it names and the media type of a byte reply. One entry
// per operation of the API, keyed by method and path; an entry whose route the server does not
// have gives no operation.
namespace quillet::apidoc {

struct DocumentedOperation {
    std::string_view method;  // "GET", "PUT", "POST", "DELETE"
    std::string_view path;    // the route's pattern
    std::string_view operation_id;
    std::string_view summary;  // empty: the operation has none
    // The statuses the document names, ascending; the route's own list may hold more (400 of an
    // unreadable request, 500 of a catalogue error), which the document leaves out.
    std::vector<unsigned> statuses;
    // The media type of every 2xx reply whose body is bytes rather than a JSON record; empty for
    // JSON replies.
    std::string_view byte_media_type = {};
};

// Every operation, in the order the document registers them.
std::span<const DocumentedOperation> documented_operations();

// The entry of a route, or none.
const DocumentedOperation* find_operation(std::string_view method, std::string_view path);

}  // namespace quillet::apidoc
