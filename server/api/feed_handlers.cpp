/*
 * Turns requests into recommendation calls. Each handler first extracts its query or path id; a
 * failed extraction already holds a finished reply, which is returned as it is. Otherwise
 * catalogue_reply runs the given function on the library and makes the reply from its result. No
 * handler keeps state between requests.
 */
#include "server/api/feed_handlers.hpp"

#include <string>
#include <utility>

#include "model/album_json.hpp"
#include "model/feed_json.hpp"
#include "model/query_records.hpp"
#include "server/api/catalogue_reply.hpp"
#include "server/http/extract.hpp"
#include "server/recommendations/feed_page.hpp"
#include "server/recommendations/recommendation_sections.hpp"
#include "server/recommendations/similar_albums.hpp"

namespace quillet::api {

namespace {

namespace recs = quillet::recommendations;

// A fixed cap: the request has no way to ask for more.
constexpr std::size_t similar_limit = 12;

}  // namespace

http::Reply feed(const AppState& state, const http::Request& request) {
    auto query = http::query<model::FeedQuery>(request);
    if (!query) return std::move(query.error());
    return catalogue_reply(state, [&](catalogue::Library& library) {
        // With no parameters this asks for page 0 in "en". The lambda borrows the query by
        // reference, so it must have run before the handler returns.
        return recs::feed_page(library, query->lang.value_or("en"), query->page.value_or(0),
                               catalogue::db::now());
    });
}

http::Reply recommendations(const AppState& state, const http::Request& request) {
    auto query = http::query<model::LangQuery>(request);
    if (!query) return std::move(query.error());
    return catalogue_reply(state, [&](catalogue::Library& library) {
        return recs::recommendations_in(library, query->lang.value_or("en"), catalogue::db::now());
    });
}

http::Reply similar_albums(const AppState& state, const http::Request& request) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    return catalogue_reply(state, [&](catalogue::Library& library) {
        return recs::similar_albums(library, *id, similar_limit, catalogue::db::now());
    });
}

}  // namespace quillet::api
