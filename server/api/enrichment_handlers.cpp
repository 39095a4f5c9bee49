/*
 * Serves the enrichment routes by reading the id, body or query first and returning at once on a
 * bad one, so that no enrichment call is made for it. The call then runs inside answer, which
 * turns its outcome into the reply. The calls share the library and the web access of AppState,
 * and both pointers must be set because they are dereferenced unchecked; only the hub may be null.
 */
#include "server/api/enrichment_handlers.hpp"

#include <algorithm>
#include <exception>

#include "model/credits_json.hpp"
#include "model/enrichment_json.hpp"
#include "model/query_records.hpp"
#include "model/tag_edit_json.hpp"
#include "server/enrichment/album_credits.hpp"
#include "server/enrichment/album_enrichment.hpp"
#include "server/enrichment/album_matching.hpp"
#include "server/enrichment/artist_about.hpp"
#include "server/http/extract.hpp"
#include "server/http/task_failure.hpp"
#include "server/zones/hub.hpp"

namespace quillet::api {

namespace {

// Runs the call; its record answers 200, its sentence `failure_status`, an exception 500.
template <class Call>
http::Reply answer(unsigned failure_status, Call&& call) {
    try {
        auto outcome = std::forward<Call>(call)();
        if (!outcome) return http::error_reply(failure_status, outcome.error());
        // The record is written inside the try as well, so an exception while building the JSON
        // also becomes a 500.
        std::string body;
        json::append_json(body, *outcome);
        return http::json_reply(std::move(body));
    } catch (...) {
        return http::task_failure_reply(std::current_exception());
    }
}

http::Reply credits(const AppState& state, const http::Request& request, bool refresh) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    // Capturing by reference works because answer makes the call before it returns.
    return answer(404, [&] {
        return enrichment::fetch_album_credits(*state.library, *state.web, *id, refresh);
    });
}

}  // namespace

http::Reply match_album(const AppState& state, const http::Request& request) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    return answer(502, [&] { return enrichment::match_album(*state.library, *state.web, *id); });
}

http::Reply enrich_album(const AppState& state, const http::Request& request) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    // The id is read before the body, so a request with both wrong gets the reply about the id.
    auto body = http::json_body<model::AlbumEnrichRequest>(request);
    if (!body) return std::move(body.error());
    return answer(502, [&] {
        auto result = enrichment::enrich_album(*state.library, *state.web, *id, *body);
        // `result` is tested first because a failed call has no list to look through. One changed
        // track among ten is enough.
        const bool changed =
            result && std::ranges::any_of(result->results, [](const model::TrackTagResult& r) {
                return r.status == model::TagStatus::changed;
            });
        // A dry run is never announced, even if its tracks are marked changed. The message goes
        // out before the reply is built, so clients may hear of the change before the caller gets
        // an answer. An exception from the broadcast would make the reply a 500 although the
        // enrichment call had already returned.
        if (changed && !result->dryRun && state.hub)
            state.hub->broadcast(R"({"type":"library.changed"})");
        return result;
    });
}

http::Reply album_credits(const AppState& state, const http::Request& request) {
    return credits(state, request, false);
}

http::Reply refresh_album_credits(const AppState& state, const http::Request& request) {
    return credits(state, request, true);
}

http::Reply artist_about(const AppState& state, const http::Request& request) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    auto query = http::query<model::AboutQuery>(request);
    if (!query) return std::move(query.error());
    // Both defaults are settled here, so the enrichment call receives plain values and can't tell
    // an absent parameter from one that spells out the default.
    const std::string lang = query->lang.value_or("zh-Hant");
    const bool refresh = query->refresh.value_or(false);
    return answer(404, [&] {
        return enrichment::artist_about(*state.library, *state.web, *id, lang, refresh);
    });
}

}  // namespace quillet::api
