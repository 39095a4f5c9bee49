/*
 * Builds the server's self-description from two places: identity, mode and configured folder ids
 * come from the application state, while sources, counts and the scanning flag are read from the
 * catalogue in a single db call. If either read fails, the whole reply is the error.
 */
#include "server/api/info_handlers.hpp"

#include <algorithm>
#include <tuple>

#include "model/source_json.hpp"
#include "server/api/db.hpp"

namespace quillet::api {

namespace {

constexpr std::string_view server_version = "0.2.1";
constexpr std::uint32_t api_version = 1;

}  // namespace

http::Reply get_info(const AppState& state, const http::Request&) {
    auto read = db(
        *state.library,
        [](catalogue::Library& library)
            -> catalogue::Result<std::tuple<std::vector<model::Source>, catalogue::Counts, bool>> {
            auto sources = library.sources();
            if (!sources) return std::unexpected(sources.error());
            auto counts = library.counts();
            if (!counts) return std::unexpected(counts.error());
            return std::tuple(std::move(*sources), *counts, library.is_scanning());
        });
    if (!read) return std::move(read.error());
    // These names refer into the result itself, so the sources can be filtered in place and then
    // moved out.
    auto& [sources, counts, scanning] = *read;

    // Only the folders configured at this start; the catalogue remembers earlier ones too.
    std::erase_if(sources, [&](const model::Source& source) {
        // With configured ids 1 and 3, a stored source 2 is dropped. The track and album counts
        // aren't adjusted for it.
        return std::ranges::find(state.source_ids, source.id) == state.source_ids.end();
    });
    model::ServerInfo info{
        .serverId = state.server_id,
        .name = state.name,
        .version = std::string(server_version),
        .apiVersion = api_version,
        .mode = state.mode,
        .sources = std::move(sources),
        .trackCount = counts.tracks,
        .albumCount = counts.albums,
        .scanning = scanning,
    };
    std::string body;
    // Only a starting capacity; a longer text grows the string.
    body.reserve(128);
    json::append_json(body, info);
    return http::json_reply(std::move(body));
}

}  // namespace quillet::api
