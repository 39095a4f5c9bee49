#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/query_string.hpp"

// The query records of the HTTP routes that take options from the URL. Absent keys stay without a
// value; the handlers give them their defaults.
namespace quillet::model {

struct SearchQuery {
    std::string q;
    std::optional<std::int64_t> limit;
};

struct FeedQuery {
    std::optional<std::string> lang;
    std::optional<std::int64_t> page;
};

struct LangQuery {
    std::optional<std::string> lang;
};

struct AboutQuery {
    std::optional<std::string> lang;
    std::optional<bool> refresh;
};

struct ArtworkQuery {
    std::optional<std::uint32_t> size;
};

struct RescanQuery {
    std::optional<bool> full;
};

struct AdminAlbumsQuery {
    std::optional<std::string> issue;
    std::optional<std::string> q;
    std::optional<std::int64_t> offset;
    std::optional<std::int64_t> limit;
};

#define QUILLET_QUERY_FIELDS(R)                         \
    template <>                                         \
    struct QueryFields<R> {                             \
        static std::span<const QueryField<R>> fields(); \
    }
QUILLET_QUERY_FIELDS(SearchQuery);
QUILLET_QUERY_FIELDS(FeedQuery);
QUILLET_QUERY_FIELDS(LangQuery);
QUILLET_QUERY_FIELDS(AboutQuery);
QUILLET_QUERY_FIELDS(ArtworkQuery);
QUILLET_QUERY_FIELDS(RescanQuery);
QUILLET_QUERY_FIELDS(AdminAlbumsQuery);
#undef QUILLET_QUERY_FIELDS

}  // namespace quillet::model
