/*
 * Answers the read-only catalogue routes with thin adapters. A handler reads what it needs from
 * the request, returns the reader's own error reply if that fails, and otherwise hands one Library
 * call to catalogue_reply or found_reply. Those run the call through db, which turns catalogue
 * errors and exceptions into error replies, and write the value as JSON. The handlers keep nothing
 * between requests, so they need no order of calls.
 */
#include "server/api/browse_handlers.hpp"

#include <cstdint>
#include <string>
#include <utility>

#include "model/album_json.hpp"
#include "model/list_query_reader.hpp"
#include "model/pages_json.hpp"
#include "model/playlist_json.hpp"
#include "model/query_records.hpp"
#include "model/track_json.hpp"
#include "server/api/catalogue_reply.hpp"
#include "server/http/extract.hpp"

namespace quillet::api {

namespace {

using catalogue::Library;

// Stands in only for an absent limit: `limit=0` is passed on as 0, not as 50.
constexpr std::int64_t kSearchLimit = 50;

// The list routes pass the query on whole: paging bounds, sorting and filters are the
// catalogue's.
template <class List>
http::Reply list_reply(const AppState& state, const http::Request& request, List list) {
    // A bad query returns before the catalogue is asked. The lambda below may hold `query` by
    // reference because catalogue_reply runs it before returning.
    auto query = http::query<model::ListQuery>(request);
    if (!query) return std::move(query.error());
    return catalogue_reply(state, [&](Library& library) { return (library.*list)(*query); });
}

// `what` is the noun of the 404 body: with "album", an id that has no row answers "album not
// found".
template <class Detail>
http::Reply detail_reply(const AppState& state, const http::Request& request, std::string_view what,
                         Detail detail) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    return found_reply(state, what, [&](Library& library) { return (library.*detail)(*id); });
}

}  // namespace

http::Reply list_albums(const AppState& state, const http::Request& request) {
    return list_reply(state, request, &Library::albums);
}

http::Reply get_album(const AppState& state, const http::Request& request) {
    return detail_reply(state, request, "album", &Library::album);
}

http::Reply list_artists(const AppState& state, const http::Request& request) {
    return list_reply(state, request, &Library::artists);
}

http::Reply get_artist(const AppState& state, const http::Request& request) {
    return detail_reply(state, request, "artist", &Library::artist);
}

http::Reply list_tracks(const AppState& state, const http::Request& request) {
    return list_reply(state, request, &Library::tracks);
}

http::Reply get_track(const AppState& state, const http::Request& request) {
    return detail_reply(state, request, "track", &Library::track);
}

http::Reply list_genres(const AppState& state, const http::Request&) {
    return catalogue_reply(state, [](Library& library) { return library.genres(); });
}

// The text goes on untrimmed and a given limit unchanged (0 and below included): the catalogue
// trims, answers empty lists for a blank text and holds the limit to its range.
http::Reply search(const AppState& state, const http::Request& request) {
    // A request without `q` ends here with a 400, while an empty `q` goes on to the catalogue.
    auto query = http::query<model::SearchQuery>(request);
    if (!query) return std::move(query.error());
    const std::int64_t limit = query->limit.value_or(kSearchLimit);
    return catalogue_reply(state,
                           [&](Library& library) { return library.search(query->q, limit); });
}

http::Reply facets(const AppState& state, const http::Request&) {
    return catalogue_reply(state, [](Library& library) { return library.facets(); });
}

http::Reply smart_playlist(const AppState& state, const http::Request& request) {
    auto segment = http::path_text(request);
    if (!segment) return std::move(segment.error());
    // The segment was readable but may still name no list. The match is exact, so `Most-Played` is
    // refused with a 400 that lists the accepted names.
    auto kind = model::read_smart_playlist(*segment);
    if (!kind) return http::text_reply(400, "Invalid URL: " + kind.error());
    return catalogue_reply(state, [&](Library& library) { return library.smart_playlist(*kind); });
}

}  // namespace quillet::api
