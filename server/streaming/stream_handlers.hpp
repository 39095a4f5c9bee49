#pragma once

#include "server/artwork/artwork_store.hpp"
#include "server/catalogue/library.hpp"
#include "server/http/reply.hpp"
#include "server/http/request.hpp"

// The audio and cover art routes. They block (catalogue reads, file reads): run them on the
// blocking pool, as every handler is.
namespace quillet::streaming {

// GET /api/stream/{id}: FLAC normalised to a bare STREAMINFO header and its frames, ALAC with its
// `moov` in front, other files as they are; byte ranges answered. The reply (400 of a malformed
// id, 404 no such track, 410 unavailable or missing, 422 unreadable FLAC or ALAC, or the stream),
// or the catalogue's error, for the caller to answer.
catalogue::Result<http::Reply> stream_track(catalogue::Library& library,
                                            const http::Request& request);
// GET /api/stream/{id}/original: the file as it lies on disk; byte ranges answered.
catalogue::Result<http::Reply> stream_original(catalogue::Library& library,
                                               const http::Request& request);
// GET /api/artwork/{hash}?size=N: a stored JPEG rendition of `store`, cacheable for good.
http::Reply artwork(const artwork::ArtworkStore& store, const http::Request& request);

}  // namespace quillet::streaming
