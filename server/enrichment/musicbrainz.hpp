#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "lib/curl/http_request.hpp"
#include "server/enrichment/reply_json.hpp"
#include "server/enrichment/web_access.hpp"

// GET requests to the MusicBrainz web service: through its rate gate, retried while it is busy,
// failures as the sentences shown to users. Blocks the calling thread.
namespace quillet::enrichment {

inline constexpr std::string_view mb_busy =
    "MusicBrainz is busy (rate limited); try again in a minute";

// `path` is relative to the service base, without a leading slash ("release/{id}"). The query
// starts with fmt=json, then `query` in order. A busy answer is tried again after 2, 4 and 8
// seconds; the fourth busy answer gives `mb_busy`.
std::expected<Json, std::string> mb_get(WebAccess& web, std::string_view path,
                                        const curl::Pairs& query);

// The text as a safe Lucene term: the query syntax characters become spaces, then runs of white
// space become single spaces, with none at either end.
std::string lucene(std::string_view text);

}  // namespace quillet::enrichment
