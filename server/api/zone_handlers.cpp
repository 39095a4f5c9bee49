/*
 * Answers the zone requests by asking the hub and writing what it returns as JSON, or a 404 when
 * the hub does not know the zone. Input is checked first, and a failed check returns its
 * ready-made reply before the hub is touched. The hub and catalogue calls then run inside one
 * wrapper that turns exceptions into replies.
 */
#include "server/api/zone_handlers.hpp"

#include <map>
#include <utility>

#include "model/zone_command_reader.hpp"
#include "model/zone_json.hpp"
#include "server/api/db.hpp"
#include "server/http/extract.hpp"
#include "server/zones/hub.hpp"

namespace quillet::api {

namespace {

constexpr std::string_view zone_not_found = "zone not found";

// Serialises into a fresh string that is moved into the reply. The 128 bytes are only a starting
// capacity, and longer values grow it.
template <class T>
http::Reply json_of(const T& value) {
    std::string body;
    body.reserve(128);
    json::append_json(body, value);
    return http::json_reply(std::move(body));
}

// Hub calls make no catalogue error of their own; an exception is the failed-task reply.
template <class F>
http::Reply guarded(F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (...) {
        // current_exception is null outside a handler, so the reply has to be built here.
        return http::task_failure_reply(std::current_exception());
    }
}

}  // namespace

http::Reply list_zones(const AppState& state, const http::Request&) {
    return guarded([&] { return json_of(state.hub->zone_states()); });
}

http::Reply get_zone(const AppState& state, const http::Request& request) {
    auto id = http::path_text(request);
    if (!id) return std::move(id.error());
    return guarded([&] {
        auto zone = state.hub->zone_state(*id);
        if (!zone) return http::error_reply(404, zone_not_found);
        return json_of(*zone);
    });
}

// Joins two sources: the hub knows the order and the track ids, the catalogue knows the tracks.
// The ids are fetched in one catalogue call rather than one per slot.
http::Reply get_queue(const AppState& state, const http::Request& request) {
    auto id = http::path_text(request);
    if (!id) return std::move(id.error());
    return guarded([&]() -> http::Reply {
        auto view = state.hub->queue(*id);
        if (!view) return http::error_reply(404, zone_not_found);
        std::vector<std::int64_t> ids;
        ids.reserve(view->slots.size());
        for (const auto& [track_id, automatic] : view->slots)
            ids.push_back(track_id);
        auto tracks = db(*state.library,
                         [&](catalogue::Library& library) { return library.tracks_by_ids(ids); });
        if (!tracks) return std::move(tracks.error());
        // Points into tracks, which must stay unchanged until the queue is built. A track queued
        // twice needs one entry here, as both slots find it by id.
        std::map<std::int64_t, const model::Track*> by_id;
        for (const auto& track : *tracks)
            by_id.emplace(track.id, &track);

        model::Queue queue;
        queue.zoneId = *id;
        queue.version = view->version;
        if (view->current_index) {
            // Counts slots, not items, so clients match it against position. With slots 7, 9, 7
            // and track 9 gone, the items have positions 0 and 2, and a current index of 2 means
            // the second item.
            queue.currentIndex = static_cast<std::int64_t>(*view->current_index);
        }
        // Slots whose track left the catalogue are left out; the others keep their positions.
        for (std::size_t i = 0; i < view->slots.size(); ++i) {
            const auto& [track_id, automatic] = view->slots[i];
            auto found = by_id.find(track_id);
            if (found == by_id.end()) continue;
            queue.items.push_back(model::QueueEntry{.position = static_cast<std::int64_t>(i),
                                                    .track = *found->second,
                                                    .automatic = automatic});
        }
        return json_of(queue);
    });
}

http::Reply zone_command(const AppState& state, const http::Request& request) {
    auto id = http::path_text(request);
    if (!id) return std::move(id.error());
    if (auto refused = http::json_content_type_rejection(request)) return std::move(*refused);
    auto command = model::read_zone_command(request.body);
    if (!command) return http::json_rejection(command.error());
    return guarded([&] {
        if (state.hub->command(*id, *command)) return http::error_reply(404, zone_not_found);
        // Read after the command so that the reply shows its effect. This is a separate hub call,
        // so the zone is checked for again.
        auto zone = state.hub->zone_state(*id);
        if (!zone) return http::error_reply(404, zone_not_found);
        return json_of(*zone);
    });
}

}  // namespace quillet::api
