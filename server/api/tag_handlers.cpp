#include "server/api/tag_handlers.hpp"

#include <algorithm>
#include <exception>

#include "model/tag_edit_json.hpp"
#include "model/track_json.hpp"
#include "server/api/db.hpp"
#include "server/http/extract.hpp"
#include "server/tagwriter/cover.hpp"
#include "server/tagwriter/id3_repair.hpp"
#include "server/tagwriter/rescan.hpp"
#include "server/tagwriter/tag_edits.hpp"
#include "server/zones/hub.hpp"

namespace quillet::api {

namespace {

constexpr std::size_t kMaxTracks = 5000;

void library_changed(const AppState& state) {
    if (state.hub) state.hub->broadcast(R"({"type":"library.changed"})");
}

// Clients hear of the change only when a file was really written.
http::Reply answer(const AppState& state, const model::TagEditResult& result) {
    const bool changed = std::ranges::any_of(result.results, [](const model::TrackTagResult& r) {
        return r.status == model::TagStatus::changed;
    });
    if (!result.dryRun && changed) library_changed(state);
    std::string body;
    json::append_json(body, result);
    return http::json_reply(std::move(body));
}

using Undo = std::expected<void, std::string> (*)(catalogue::Library&, std::int64_t);

http::Reply undo(const AppState& state, const http::Request& request, Undo operation) {
    auto id = http::path_id(request);
    if (!id) return std::move(id.error());
    const auto read_track = [&] {
        return db(*state.library, [&](catalogue::Library& library) { return library.track(*id); });
    };
    // Read first: an undo that has happened is answered with its track, so a catalogue that
    // cannot give the track refuses the undo before the file is touched (an error answer after
    // the undo would invite a retry, which would take back one more edit).
    auto before = read_track();
    if (!before) return std::move(before.error());
    std::expected<void, std::string> done;
    try {
        done = operation(*state.library, *id);
    } catch (...) {
        return http::task_failure_reply(std::current_exception());
    }
    // Every refusal is a conflict with the file's or the catalogue's state, "track not found"
    // included: the undo's own sentence says which.
    if (!done) return http::error_reply(409, done.error());
    library_changed(state);
    // As the file now reads, also when the catalogue could not take the rescan. Only when the
    // catalogue cannot be read at all is the track as it was read before the answer.
    auto after = db(*state.library, [&](catalogue::Library& library) {
        return tagwriter::track_after_rewrite(library, *id);
    });
    const auto& track = after && *after ? *after : *before;
    if (!track) return http::error_reply(404, "track not found");
    std::string body;
    json::append_json(body, *track);
    return http::json_reply(std::move(body));
}

}  // namespace

http::Reply edit_tags(const AppState& state, const http::Request& request) {
    auto read = http::json_body<model::TagEditRequest>(request);
    if (!read) return std::move(read.error());
    const auto& edit = *read;
    if (edit.trackIds.empty() || edit.trackIds.size() > kMaxTracks) {
        return http::error_reply(400, "give between 1 and 5000 track ids");
    }
    const auto cover = tagwriter::CoverRequest::from(edit.coverBase64, edit.removeCover);
    auto result = db(*state.library, [&](catalogue::Library& library) {
        return tagwriter::edit_tags(library, edit.trackIds, edit.edit, cover, edit.dryRun);
    });
    if (!result) return std::move(result.error());
    return answer(state, *result);
}

http::Reply repair_id3(const AppState& state, const http::Request& request) {
    auto read = http::json_body<model::Id3RepairRequest>(request);
    if (!read) return std::move(read.error());
    auto result = db(*state.library, [&](catalogue::Library& library) {
        return tagwriter::repair_id3(library, read->trackIds, read->dryRun);
    });
    if (!result) return std::move(result.error());
    return answer(state, *result);
}

http::Reply undo_tag_edit(const AppState& state, const http::Request& request) {
    return undo(state, request, &tagwriter::undo_tag_edit);
}

http::Reply undo_id3_repair(const AppState& state, const http::Request& request) {
    return undo(state, request, &tagwriter::undo_id3_repair);
}

}  // namespace quillet::api
