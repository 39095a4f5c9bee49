/*
 * Builds the requests of the tag-changing tools and condenses the server's replies. edit_tags and
 * set_cover check their arguments, post dryRun, edit and trackIds to the same path through
 * previewed_post, and pass the reply through edit_result. undo_tag_edit posts directly, without a
 * preview, and returns the restored track. Problems travel back as the error side of ToolResult,
 * so a bad argument ends the call before a request is sent.
 */
#include "mcp/tag_tools.hpp"

#include <cstdint>
#include <span>
#include <string>

#include <fmt/format.h>

#include "core/text/base64.hpp"
#include "mcp/arguments.hpp"
#include "mcp/cover_image.hpp"
#include "mcp/projections.hpp"
#include "mcp/tag_edit_fields.hpp"

namespace quillet::mcp::tools {

namespace {

constexpr const char* tag_edit_path = "/api/tags/edit";

ToolResult summarised(ToolResult answer) {
    if (!answer) return answer;
    return edit_result(*answer);
}

}  // namespace

ToolResult edit_tags(Api& api, const Json& arguments) {
    auto track_ids = ids(arguments);
    if (!track_ids) return std::unexpected(track_ids.error());
    Json edit = tag_edit(arguments);
    // tag_edit leaves out fields in an unusable form, so {"title": 7} also ends here, while
    // {"title": ""} counts as a change.
    if (edit.empty()) {
        return std::unexpected(
            ToolError{"give at least one field to change (title, artists, album, album_artist, "
                      "track_no, disc_no, year, genres, label, composers)"});
    }
    // A call that does not mention dry_run is a preview.
    const Json body = {{"dryRun", flag(arguments, "dry_run", true)},
                       {"edit", std::move(edit)},
                       {"trackIds", *track_ids}};
    return summarised(api.previewed_post(tag_edit_path, body));
}

ToolResult set_cover(Api& api, const Json& arguments) {
    auto track_ids = ids(arguments);
    if (!track_ids) return std::unexpected(track_ids.error());
    Json body = {{"dryRun", flag(arguments, "dry_run", true)},
                 {"edit", Json::object()},
                 {"trackIds", *track_ids}};
    // Only a JSON true removes the cover; false or the text "true" falls through to the image
    // arguments. With both given, remove wins and the file is not read.
    if (const Json* remove = member(arguments, "remove"); remove && *remove == true) {
        body["removeCover"] = true;
    } else if (const auto path = s(arguments, "image_path")) {
        // The file is read on the machine running this code, for a preview too, and its bytes
        // travel inside the JSON body, hence the base64.
        const auto image = read_cover_image(*path);
        if (!image) return std::unexpected(image.error());
        body["coverBase64"] = text::base64_encode(
            std::span(reinterpret_cast<const std::uint8_t*>(image->data()), image->size()));
    } else if (s(arguments, "image_url")) {
        // Recognised just to give a clearer message; no image is fetched.
        return std::unexpected(
            ToolError{"remote image URLs are disabled; supply a local image_path"});
    } else {
        return std::unexpected(ToolError{"give `image_path` or `remove: true`"});
    }
    return summarised(api.previewed_post(tag_edit_path, body));
}

ToolResult undo_tag_edit(Api& api, const Json& arguments) {
    const auto id = n(arguments, "track_id");
    if (!id) return std::unexpected(required("track_id"));
    // The id was read as an integer, so no other text can reach the path.
    const auto answer = api.send("POST", fmt::format("/api/tracks/{}/tags/undo", *id));
    if (!answer) return answer;
    return Json{{"restored", track(*answer)}};
}

Json edit_result(const Json& answer) {
    Json rows = Json::array();
    std::int64_t changed = 0;
    std::int64_t changed_with_message = 0;
    std::int64_t unchanged = 0;
    std::int64_t errors = 0;
    const Json results = copied(answer, "results");
    if (results.is_array()) {
        for (const Json& row : results) {
            Json out = {{"changes", copied(row, "changes")},
                        {"message", copied(row, "message")},
                        {"status", copied(row, "status")},
                        {"title", copied(row, "title")},
                        {"trackId", copied(row, "trackId")}};
            // A reference into out, so the counting must finish before out is moved into rows.
            const Json& status = out["status"];
            if (status == "changed") {
                ++changed;
                // Counted apart so the summary can move it to the errors; the row itself keeps its
                // status "changed".
                if (!out["message"].is_null()) ++changed_with_message;
            } else if (status == "unchanged") {
                ++unchanged;
            } else if (status == "error") {
                ++errors;
            }
            rows.push_back(std::move(out));
        }
    }
    // Two changed rows, one of them with a message, and one error row give 1 changed and 2 errors.
    // A row with another status is listed but not counted.
    return Json{{"dryRun", copied(answer, "dryRun")},
                {"results", std::move(rows)},
                {"summary", fmt::format("{} would change/changed, {} unchanged, {} errors",
                                        changed - changed_with_message, unchanged,
                                        errors + changed_with_message)}};
}

}  // namespace quillet::mcp::tools
