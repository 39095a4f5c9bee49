#pragma once

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The read-only routes of the catalogue: lists, details, genres, search, facets and smart lists.
// Each runs one catalogue read on the blocking pool and answers its JSON.
namespace quillet::api {

http::Reply list_albums(const AppState& state, const http::Request& request);
http::Reply get_album(const AppState& state, const http::Request& request);
http::Reply list_artists(const AppState& state, const http::Request& request);
http::Reply get_artist(const AppState& state, const http::Request& request);
http::Reply list_tracks(const AppState& state, const http::Request& request);
http::Reply get_track(const AppState& state, const http::Request& request);
http::Reply list_genres(const AppState& state, const http::Request& request);
http::Reply search(const AppState& state, const http::Request& request);
http::Reply facets(const AppState& state, const http::Request& request);
http::Reply smart_playlist(const AppState& state, const http::Request& request);

}  // namespace quillet::api
