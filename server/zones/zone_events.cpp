/*
 * Turns a player's reports, and the answer to an autoplay request, into changes of the zone's
 * fields and a returned list of effects. A report that names a track is checked against the
 * current slot, or against the preloaded one for a start, and a mismatch changes nothing.
 * need_next picks the slot to preload; then track_started steps onto it, or track_ended loads the
 * following slot. When few slots remain, maybe_extend asks for more tracks and append_auto takes
 * the answer, with autoplay_pending holding back a second request in between.
 */
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "server/zones/zone.hpp"

namespace quillet::zones {

namespace {

constexpr std::size_t max_seeds = 5;
constexpr std::size_t extend_when_left = 2;

}  // namespace

Effects Zone::player_state(model::PlayState reported, std::optional<std::int64_t> track_id,
                           std::int64_t reported_position_ms, std::optional<double> reported_volume,
                           std::optional<json::Value> reported_signal_path) {
    // A report on another track leaves before the flag below is touched, so it can't use up the
    // stop that is still due.
    if (track_id) {
        const Slot* slot = current_slot();
        if (slot == nullptr || slot->track_id != *track_id) return {};
    }
    // A player that ends a track says so, then that it stopped. The zone has loaded the following
    // slot (or stopped at the end of the queue) by then, and that stop reaches it after: taken
    // for the zone's state, a command meanwhile would find the zone stopped on the old end (a
    // seek would load the track paused, a play would load it at its end).
    if (std::exchange(stop_after_end_due, false) && reported == model::PlayState::stopped) {
        // The exchange clears the flag whatever state came, so at most one stop is dropped per
        // ended track.
        return {};
    }
    state = reported;
    position_ms = std::max<std::int64_t>(reported_position_ms, 0);
    // A missing volume erases the old one, while a missing signal path keeps it.
    volume = reported_volume;
    if (reported_signal_path) signal_path = std::move(reported_signal_path);
    return {effect::ZoneChanged{}};
}

Effects Zone::need_next(std::int64_t track_id) {
    const Slot* slot = current_slot();
    if (slot == nullptr || slot->track_id != track_id) return {};
    Effects out;
    if (const auto next = following()) {
        preloaded_index = *next;
        out.emplace_back(effect::Preload{queue[*next].track_id});
        return out;
    }
    if (!autoplay) return out;
    // Set even if a request is already pending, so append_auto preloads once that answer brings
    // tracks.
    preload_wanted = true;
    maybe_extend(out);
    return out;
}

Effects Zone::track_started(std::int64_t track_id) {
    if (!preloaded_index || *preloaded_index >= queue.size() ||
        queue[*preloaded_index].track_id != track_id) {
        return {};
    }
    Effects out;
    // Recorded before current_index moves, while the slot is still the track that finished.
    if (const Slot* slot = current_slot()) {
        out.emplace_back(effect::RecordPlay{slot->track_id, std::nullopt});
    }
    current_index = *preloaded_index;
    position_ms = 0;
    preloaded_index.reset();
    state = model::PlayState::playing;
    out.emplace_back(effect::ZoneChanged{});
    out.emplace_back(effect::Persist{false});
    maybe_extend(out);
    return out;
}

Effects Zone::track_ended(std::int64_t track_id) {
    const Slot* slot = current_slot();
    if (slot == nullptr || slot->track_id != track_id) return {};
    Effects out;
    out.emplace_back(effect::RecordPlay{track_id, std::nullopt});
    stop_after_end_due = true;
    if (const auto next = following()) {
        load(*next, 0, true, out);
    } else {
        stop_at_end(out);
    }
    out.emplace_back(effect::ZoneChanged{});
    out.emplace_back(effect::Persist{false});
    return out;
}

Effects Zone::player_connected() {
    player_online = true;
    state = model::PlayState::stopped;
    // Without a preloaded slot, track_started is ignored until a new preload goes out.
    preloaded_index.reset();
    stop_after_end_due = false;
    return {effect::ZoneChanged{}};
}

Effects Zone::player_disconnected() {
    player_online = false;
    state = model::PlayState::stopped;
    preloaded_index.reset();
    stop_after_end_due = false;
    return {effect::ZoneChanged{}, effect::Persist{false}};
}

void Zone::maybe_extend(Effects& out) {
    if (current_slot() == nullptr || !autoplay || autoplay_pending ||
        repeat != model::RepeatMode::off) {
        return;
    }
    const std::size_t c = *current_index;
    // With 7 slots, index 3 leaves 7 - 3 - 1 = 3 and returns; index 4 leaves 2 and asks.
    if (queue.size() - c - 1 > extend_when_left) return;
    autoplay_pending = true;
    effect::Autoplay request;
    // Walks from the current slot back to index 0; testing before the decrement keeps the unsigned
    // index from wrapping inside the body.
    for (std::size_t i = c + 1; i-- > 0 && request.seeds.size() < max_seeds;) {
        request.seeds.push_back(queue[i].track_id);
    }
    out.emplace_back(std::move(request));
}

Effects Zone::append_auto(std::span<const std::int64_t> track_ids) {
    // Cleared before the early returns, or an empty answer would block later requests.
    autoplay_pending = false;
    if (!autoplay || track_ids.empty() || current_slot() == nullptr) return {};
    std::unordered_set<std::int64_t> queued;
    queued.reserve(queue.size());
    for (const Slot& slot : queue)
        queued.insert(slot.track_id);
    const std::size_t before = queue.size();
    for (const std::int64_t pick : track_ids) {
        // Checked against the queue as it stood before the answer, so a pick repeated within the
        // answer is appended each time.
        if (queued.contains(pick)) continue;
        Slot slot{.original_position = std::nullopt, .track_id = pick, .automatic = true};
        if (shuffle) slot.original_position = static_cast<std::int64_t>(queue.size());
        queue.push_back(slot);
    }
    if (queue.size() == before) return {};
    Effects out;
    ++queue_version;
    out.emplace_back(effect::QueueChanged{});
    out.emplace_back(effect::Persist{true});
    if (preload_wanted) {
        preload_wanted = false;
        if (const auto next = following()) {
            preloaded_index = *next;
            out.emplace_back(effect::Preload{queue[*next].track_id});
        }
    }
    return out;
}

}  // namespace quillet::zones
