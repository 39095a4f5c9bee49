#pragma once

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The enrichment routes. Each makes one enrichment call on the blocking thread it runs on and
// carries the call's sentence unchanged: 502 for match and enrich, 404 for credits and artist
// background; 500 when the call itself fails.
namespace quillet::api {

// GET /api/albums/{id}/match: an AlbumMatchResult.
http::Reply match_album(const AppState& state, const http::Request& request);
// POST /api/albums/{id}/enrich: an AlbumEnrichRequest; the TagEditResult. A write that changed
// a track tells the WebSocket clients.
http::Reply enrich_album(const AppState& state, const http::Request& request);
// GET (cached for 90 days) and POST (fetched again) /api/albums/{id}/credits: AlbumCredits.
http::Reply album_credits(const AppState& state, const http::Request& request);
http::Reply refresh_album_credits(const AppState& state, const http::Request& request);
// GET /api/artists/{id}/about?lang=&refresh=: ArtistAbout, "zh-Hant" without `lang`.
http::Reply artist_about(const AppState& state, const http::Request& request);

}  // namespace quillet::api
