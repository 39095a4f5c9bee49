#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>

// The Range header of a stream request, read against the length of the stream being served.
namespace quillet::streaming {

struct NoRange {
    bool operator==(const NoRange&) const = default;
};
struct Unsatisfiable {
    bool operator==(const Unsatisfiable&) const = default;
};
// Bytes first..last inclusive, with first <= last < total.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool operator==(const ByteRange&) const = default;
};

using RangeRequest = std::variant<NoRange, ByteRange, Unsatisfiable>;

using Headers = std::span<const std::pair<std::string, std::string>>;

// Only the first range of a "bytes=" request is served; other units and values that are not
// visible ASCII are ignored (the whole stream is sent). Never fails.
RangeRequest parse_range(Headers headers, std::uint64_t total);

}  // namespace quillet::streaming
