#pragma once

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// Playlists and favourites. Every change is one catalogue transaction; the routes that answer a
// playlist read it after the commit, in the same blocking task.
namespace quillet::api {

http::Reply list_playlists(const AppState& state, const http::Request& request);
http::Reply create_playlist(const AppState& state, const http::Request& request);
http::Reply get_playlist(const AppState& state, const http::Request& request);
http::Reply update_playlist(const AppState& state, const http::Request& request);
http::Reply delete_playlist(const AppState& state, const http::Request& request);
http::Reply add_playlist_tracks(const AppState& state, const http::Request& request);
http::Reply set_favorite(const AppState& state, const http::Request& request);
http::Reply unset_favorite(const AppState& state, const http::Request& request);

}  // namespace quillet::api
