#include "server/streaming/stream_handlers.hpp"

#include "model/query_records.hpp"
#include "server/api/db.hpp"
#include "server/http/extract.hpp"
#include "server/streaming/artwork_rendition.hpp"
#include "server/streaming/serve.hpp"
#include "server/streaming/track_source.hpp"

namespace quillet::api {

namespace {

http::Reply stream_reply(const AppState& state, const http::Request& request, bool normalise) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    auto source = track_source(state, *id, normalise);
    if (!source) return std::move(source.error());
    return streaming::serve(*source, request.headers);
}

}  // namespace

std::expected<streaming::StreamSource, http::Reply> track_source(const AppState& state,
                                                                 std::int64_t id, bool normalise) {
    auto file =
        db(*state.library, [id](catalogue::Library& library) { return library.track_file(id); });
    if (!file) return std::unexpected(std::move(file.error()));
    if (!*file) return std::unexpected(http::error_reply(404, "track not found"));
    auto source = streaming::source_for_file(*state.library, id, **file, normalise);
    if (!source) {
        return std::unexpected(http::error_reply(source.error().status, source.error().text));
    }
    return std::move(*source);
}

http::Reply stream_track(const AppState& state, const http::Request& request) {
    return stream_reply(state, request, true);
}

http::Reply stream_original(const AppState& state, const http::Request& request) {
    return stream_reply(state, request, false);
}

http::Reply artwork(const AppState& state, const http::Request& request) {
    auto hash = http::path_text(request);
    if (!hash) return std::move(hash.error());
    auto query = http::query<model::ArtworkQuery>(request);
    if (!query) return std::move(query.error());
    const artwork::ArtworkStore store(state.library->artwork_folder());
    auto bytes = streaming::read_rendition(store, *hash,
                                           query->size.value_or(streaming::kDefaultArtworkSize));
    if (!bytes) return http::error_reply(404, "artwork not found");
    http::Reply reply;
    reply.headers.emplace_back("Content-Type", "image/jpeg");
    reply.headers.emplace_back("Cache-Control", "public, max-age=31536000, immutable");
    reply.body = std::move(*bytes);
    return reply;
}

}  // namespace quillet::api
