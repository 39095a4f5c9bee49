#pragma once

#include <cstddef>

#include "server/api/app_state.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// Rewriting the tags of FLAC files and taking such changes back. The file work, its lock and the
// rescans are the catalogue's; these handlers check the request, shape the reply and tell the
// WebSocket clients when files really changed.
namespace quillet::api {

// POST /api/tags/edit carries cover images and takes bodies up to this size.
inline constexpr std::size_t tag_edit_body_limit = 48 * 1024 * 1024;

// POST /api/tags/edit: a TagEditRequest for 1 to 5000 tracks.
http::Reply edit_tags(const AppState& state, const http::Request& request);
// POST /api/admin/id3-repair: an Id3RepairRequest (no ids: every affected track).
http::Reply repair_id3(const AppState& state, const http::Request& request);
// POST /api/tracks/{id}/tags/undo and /api/tracks/{id}/id3/undo: the track after the undo.
http::Reply undo_tag_edit(const AppState& state, const http::Request& request);
http::Reply undo_id3_repair(const AppState& state, const http::Request& request);

}  // namespace quillet::api
