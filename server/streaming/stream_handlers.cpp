/*
 * Answers requests for tracks and cover pictures. Both track handlers go through stream_reply,
 * which leads from the id in the path to the catalogue's file record and on to a stream source,
 * then leaves ranges and file access to serve; they differ only in the normalise flag. Failed
 * catalogue lookups go back to the caller as errors, while other failures become replies.
 */
#include "server/streaming/stream_handlers.hpp"

#include "model/query_records.hpp"
#include "server/http/extract.hpp"
#include "server/streaming/artwork_rendition.hpp"
#include "server/streaming/serve.hpp"
#include "server/streaming/track_source.hpp"

namespace quillet::streaming {

namespace {

catalogue::Result<http::Reply> stream_reply(catalogue::Library& library,
                                            const http::Request& request, bool normalise) {
    auto id = http::path_id(request);
    // The extraction's error is returned as the reply itself, not as a catalogue error.
    if (!id) return std::move(id.error());
    auto file = library.track_file(*id);
    if (!file) return std::unexpected(std::move(file.error()));
    // The outer result tells whether the lookup worked, the inner one whether the track exists.
    if (!*file) return http::error_reply(404, "track not found");
    auto source = source_for_file(library, *id, **file, normalise);
    if (!source) return http::error_reply(source.error().status, source.error().text);
    return serve(*source, request.headers);
}

}  // namespace

catalogue::Result<http::Reply> stream_track(catalogue::Library& library,
                                            const http::Request& request) {
    return stream_reply(library, request, true);
}

catalogue::Result<http::Reply> stream_original(catalogue::Library& library,
                                               const http::Request& request) {
    return stream_reply(library, request, false);
}

http::Reply artwork(const artwork::ArtworkStore& store, const http::Request& request) {
    auto hash = http::path_text(request);
    if (!hash) return std::move(hash.error());
    auto query = http::query<model::ArtworkQuery>(request);
    if (!query) return std::move(query.error());
    auto bytes = read_rendition(store, *hash, query->size.value_or(kDefaultArtworkSize));
    if (!bytes) return http::error_reply(404, "artwork not found");
    http::Reply reply;
    reply.headers.emplace_back("Content-Type", "image/jpeg");
    // Lets browsers and shared caches keep the picture for 365 days without asking again.
    reply.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    reply.body = std::move(*bytes);
    return reply;
}

}  // namespace quillet::streaming
