#pragma once

#include <cstdint>
#include <expected>

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"
#include "server/streaming/stream_source.hpp"

// The audio and cover art routes.
namespace quillet::api {

// What to send for a track: the catalogue's row, checked against the file on disk. The error is
// the reply to give instead (404 no such track, 410 unavailable or missing, 422 unreadable
// FLAC or ALAC, or the catalogue's 500).
std::expected<streaming::StreamSource, http::Reply> track_source(const AppState& state,
                                                                 std::int64_t id, bool normalise);

// GET /api/stream/{id}: FLAC normalised to a bare STREAMINFO header and its frames, ALAC with its
// `moov` in front, other files as they are; byte ranges answered.
http::Reply stream_track(const AppState& state, const http::Request& request);
// GET /api/stream/{id}/original: the file as it lies on disk; byte ranges answered.
http::Reply stream_original(const AppState& state, const http::Request& request);
// GET /api/artwork/{hash}?size=N: a stored JPEG rendition, cacheable for good.
http::Reply artwork(const AppState& state, const http::Request& request);

}  // namespace quillet::api
