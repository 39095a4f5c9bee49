/*
 * Builds zones and holds the steps that commands and player reports share. The steps change the
 * zone in place and append to the caller's effect list, so the order of the calls is the order in
 * which the hub sees the effects.
 */
#include "server/zones/zone.hpp"

#include <algorithm>
#include <utility>

namespace quillet::zones {

Zone Zone::create(std::string id, std::string name, std::string player_id) {
    Zone zone;
    zone.id = std::move(id);
    zone.name = std::move(name);
    zone.player_id = std::move(player_id);
    return zone;
}

Zone Zone::restore(std::string id, std::string name, std::string player_id, std::vector<Slot> queue,
                   std::optional<std::int64_t> current_index, std::int64_t position_ms,
                   bool shuffle, model::RepeatMode repeat, std::optional<double> volume) {
    Zone zone = create(std::move(id), std::move(name), std::move(player_id));
    zone.queue = std::move(queue);
    // The sign is tested before the cast, so the unsigned comparison sees the stored value itself.
    if (current_index && *current_index >= 0 &&
        static_cast<std::uint64_t>(*current_index) < zone.queue.size()) {
        zone.current_index = static_cast<std::size_t>(*current_index);
    }
    zone.position_ms = std::max<std::int64_t>(position_ms, 0);
    zone.shuffle = shuffle;
    zone.repeat = repeat;
    zone.volume = volume;
    return zone;
}

const Slot* Zone::current_slot() const {
    if (!current_index || *current_index >= queue.size()) return nullptr;
    return &queue[*current_index];
}

// With three slots and slot 2 current, repeat off gives nothing, repeat all gives 0 and repeat one
// gives 2.
std::optional<std::size_t> Zone::following() const {
    if (current_slot() == nullptr) return std::nullopt;
    const std::size_t c = *current_index;
    if (repeat == model::RepeatMode::one) return c;
    if (c + 1 < queue.size()) return c + 1;
    if (repeat == model::RepeatMode::all) return 0;
    return std::nullopt;
}

// `index` must name a slot: it is not checked here. The index is set before `maybe_extend`, which
// counts from the current slot.
void Zone::load(std::size_t index, std::int64_t start_ms, bool play, Effects& out) {
    current_index = index;
    position_ms = start_ms;
    preloaded_index.reset();
    state = play ? model::PlayState::buffering : model::PlayState::paused;
    out.emplace_back(effect::Load{play, queue[index].track_id, start_ms});
    maybe_extend(out);
}

void Zone::stop_at_end(Effects& out) {
    state = model::PlayState::stopped;
    position_ms = 0;
    preloaded_index.reset();
    out.emplace_back(effect::Stop{});
}

// Called after the queue was edited. A pending preload is cancelled because its index may now name
// another slot.
void Zone::queue_changed(Effects& out) {
    ++queue_version;
    if (preloaded_index) out.emplace_back(effect::CancelPreload{});
    preloaded_index.reset();
    out.emplace_back(effect::QueueChanged{});
    out.emplace_back(effect::Persist{true});
}

// Must run before the queue, index or position changes; a track still at 0 ms leaves no record.
void Zone::record_current(Effects& out) {
    if (const Slot* slot = current_slot(); slot != nullptr && position_ms > 0) {
        out.emplace_back(effect::RecordPlay{slot->track_id, position_ms});
    }
}

}  // namespace quillet::zones
