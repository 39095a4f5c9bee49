/*
 * Checks the arguments of the two MusicBrainz tools and turns them into requests for one album. A
 * missing id is reported before anything is sent, and a failed request is returned as it is.
 */
#include "mcp/musicbrainz_tools.hpp"

#include <fmt/format.h>

#include "mcp/arguments.hpp"
#include "mcp/tag_tools.hpp"

namespace quillet::mcp::tools {

ToolResult find_album_on_musicbrainz(Api& api, const Json& arguments) {
    const auto id = n(arguments, "album_id");
    if (!id) return std::unexpected(required("album_id"));
    return api.get(fmt::format("/api/albums/{}/match", *id));
}

ToolResult fill_album_from_musicbrainz(Api& api, const Json& arguments) {
    const auto id = n(arguments, "album_id");
    if (!id) return std::unexpected(required("album_id"));
    const auto release = s(arguments, "release_id");
    if (!release) return std::unexpected(required("release_id"));
    // A call that does not mention dry_run is a preview, since its default is true.
    Json body = {{"cover", flag(arguments, "cover", false)},
                 {"dryRun", flag(arguments, "dry_run", true)},
                 {"onlyMissing", flag(arguments, "only_missing", false)},
                 {"releaseId", *release}};
    // Without a usable list the member is left out of the body altogether.
    if (auto fields = strings(arguments)) body["fields"] = std::move(*fields);
    const auto answer = api.previewed_post(fmt::format("/api/albums/{}/enrich", *id), body);
    if (!answer) return answer;
    return edit_result(*answer);
}

}  // namespace quillet::mcp::tools
