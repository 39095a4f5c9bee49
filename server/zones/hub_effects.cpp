/*
 * Carries out the effects of a zone operation, working from the copy taken when the operation
 * ended rather than from the live zone. apply sets the order and apply_one picks the action:
 * player messages go through send, while broadcasts and saves first compare the operation's number
 * with the marks in the zone's shared Order. Autoplay closes the circle: its picks go back through
 * change_zone as a new operation, whose own effects come through apply again.
 */
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "model/ws_message_writer.hpp"
#include "server/zones/hub.hpp"

namespace quillet::zones {

namespace {

namespace sm = model::server_message;
namespace fx = zones::effect;

// The most tracks one autoplay run asks the picker for.
constexpr std::size_t autoplay_count = 10;

// A path without a host, for example /api/stream/42 for track 42.
std::string stream_path(std::int64_t track_id) {
    return fmt::format("/api/stream/{}", track_id);
}

// The words must stay those repeat_from_text reads, or a saved mode would come back as off.
std::string_view repeat_text(model::RepeatMode repeat) {
    switch (repeat) {
        case model::RepeatMode::all:
            return "all";
        case model::RepeatMode::one:
            return "one";
        case model::RepeatMode::off:
            break;
    }
    return "off";
}

// An unset current index stays unset in the stored form, which keeps it apart from index 0.
catalogue::StoredZone stored_form(const zones::Zone& zone) {
    catalogue::StoredZone stored;
    stored.id = zone.id;
    stored.name = zone.name;
    stored.player_id = zone.player_id;
    if (zone.current_index) stored.current_index = static_cast<std::int64_t>(*zone.current_index);
    stored.position_ms = zone.position_ms;
    stored.shuffle = zone.shuffle;
    stored.repeat = repeat_text(zone.repeat);
    stored.volume = zone.volume;
    stored.queue.reserve(zone.queue.size());
    for (const auto& slot : zone.queue) {
        stored.queue.push_back({slot.track_id, slot.original_position});
    }
    return stored;
}

}  // namespace

// Autoplay waits for the radio picks, which read the whole catalogue: it runs after every other
// effect of the list, so that the operation's player commands, broadcasts and saves go out first.
void Hub::apply(const Snapshot& snapshot, zones::Effects effects) {
    // Two passes over the list keep the other effects in their given order: Load, Autoplay,
    // Persist is carried out as Load, Persist, Autoplay.
    for (const auto& effect : effects) {
        if (!std::holds_alternative<fx::Autoplay>(effect)) apply_one(snapshot, effect);
    }
    for (const auto& effect : effects) {
        if (std::holds_alternative<fx::Autoplay>(effect)) apply_one(snapshot, effect);
    }
}

// A return inside the visitor ends only this effect; apply goes on with the rest of the list.
void Hub::apply_one(const Snapshot& snapshot, const zones::Effect& effect) {
    const zones::Zone& zone = snapshot.zone;
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, fx::Load>) {
                auto track = library_->track(e.track_id);
                // The lookup can fail, or succeed without finding a track; in both cases the
                // player is sent no load message.
                if (!track || !*track) {
                    log::get("quillet_api::hub")
                        ->warn("queued track not found track_id={}", e.track_id);
                    return;
                }
                send(zone, sm::PlayerLoad{std::move(**track), stream_path(e.track_id), e.start_ms,
                                          e.play});
            } else if constexpr (std::is_same_v<E, fx::Preload>) {
                auto track = library_->track(e.track_id);
                if (!track || !*track) return;
                send(zone, sm::PlayerPreload{std::move(**track), stream_path(e.track_id)});
            } else if constexpr (std::is_same_v<E, fx::CancelPreload>) {
                send(zone, sm::PlayerCancelPreload{});
            } else if constexpr (std::is_same_v<E, fx::Play>) {
                send(zone, sm::PlayerPlay{});
            } else if constexpr (std::is_same_v<E, fx::Pause>) {
                send(zone, sm::PlayerPause{});
            } else if constexpr (std::is_same_v<E, fx::Stop>) {
                send(zone, sm::PlayerStop{});
            } else if constexpr (std::is_same_v<E, fx::Seek>) {
                send(zone, sm::PlayerSeek{e.position_ms});
            } else if constexpr (std::is_same_v<E, fx::Volume>) {
                send(zone, sm::PlayerVolume{e.volume});
            } else if constexpr (std::is_same_v<E, fx::ZoneChanged>) {
                // The text is made before the order mutex is taken, because state_of reads the
                // catalogue and would hold up the zone's other broadcasts and saves.
                std::string text =
                    model::write_server_message(sm::ZoneStateChanged{state_of(zone)});
                std::lock_guard lock(snapshot.order->mutex);
                // With 5 as the mark, operation 4 is dropped, but another broadcast of operation 5
                // itself still passes, hence less-than. Check, mark and broadcast share one lock;
                // otherwise an older state could pass the check and still go out after a newer
                // one.
                if (snapshot.operation < snapshot.order->state_broadcast) return;
                snapshot.order->state_broadcast = snapshot.operation;
                broadcast(std::move(text));
            } else if constexpr (std::is_same_v<E, fx::QueueChanged>) {
                std::lock_guard lock(snapshot.order->mutex);
                // The queue has a mark of its own: if operation 5 announced only a state, the
                // queue change of operation 4 must still go out.
                if (snapshot.operation < snapshot.order->queue_broadcast) return;
                snapshot.order->queue_broadcast = snapshot.operation;
                broadcast(sm::QueueChanged{zone.id, zone.queue_version});
            } else if constexpr (std::is_same_v<E, fx::Persist>) {
                persist(snapshot, e.with_queue);
            } else if constexpr (std::is_same_v<E, fx::RecordPlay>) {
                record_play(snapshot, e.track_id, e.played_ms);
            } else if constexpr (std::is_same_v<E, fx::Autoplay>) {
                autoplay(snapshot, e.seeds);
            }
        },
        effect);
}

// A message for a player that is not connected is dropped. The pointer is copied under the lock
// and used after it, so receive runs without holding up the player table, and the player object
// outlives an unregister that happens in between.
void Hub::send(const zones::Zone& zone, model::ServerMessage message) {
    std::shared_ptr<Player> player;
    {
        std::lock_guard lock(players_mutex_);
        auto found = players_.find(zone.player_id);
        if (found == players_.end()) return;
        player = found->second.player;
    }
    player->receive(std::move(message));
}

// Saves run in operation order per zone: a copy older than the last stored one is not written.
void Hub::persist(const Snapshot& snapshot, bool with_queue) {
    const auto logger = log::get("quillet_api::hub");
    const zones::Zone& zone = snapshot.zone;
    if (unreadable_zones_.contains(zone.id)) {
        logger->warn("zone not saved: its stored row could not be read zone_id={}",
                     log::escaped(zone.id));
        return;
    }
    const catalogue::StoredZone stored = stored_form(zone);
    Order& order = *snapshot.order;
    // Held across the catalogue call, so that no other save of this zone can slip in between the
    // check and the marks. Each zone has its own Order, so other zones are not held up by this
    // mutex.
    std::lock_guard lock(order.mutex);
    // Row and queue are judged apart, since a save may store the row alone. Say operation 8 has
    // saved only the row and the last stored queue is from 3: when 7 arrives with a queue, its row
    // is too old but its queue is still the newest, so save_zone_queue stores just that.
    const bool row = snapshot.operation >= order.row_saved;
    const bool queue = with_queue && snapshot.operation >= order.queue_saved;
    catalogue::Result<void> saved;
    if (row) {
        saved = library_->save_zone(stored, queue);
    } else if (queue) {
        saved = library_->save_zone_queue(stored);
    } else {
        return;
    }
    if (!saved) {
        logger->warn("cannot save zone error={}", saved.error().message);
        return;
    }
    // The marks move only after a successful save. If operation 8 fails, a waiting copy from 7 may
    // still be written.
    if (row) order.row_saved = snapshot.operation;
    if (queue) order.queue_saved = snapshot.operation;
}

// Completion is a fraction of the track's length: 45000 ms of a 180000 ms track gives 0.25, and no
// played_ms gives 1.0. If the track cannot be read or its length is below 1 ms, a given played_ms
// counts as 0.0, which also avoids dividing by zero.
void Hub::record_play(const Snapshot& snapshot, std::int64_t track_id,
                      std::optional<std::int64_t> played_ms) {
    double completion = 1.0;
    if (played_ms) {
        completion = 0.0;
        auto track = library_->track(track_id);
        if (track && *track && (*track)->durationMs >= 1) {
            completion =
                static_cast<double>(*played_ms) / static_cast<double>((*track)->durationMs);
        }
    }
    if (auto recorded = library_->record_play(track_id, snapshot.zone.id, completion); !recorded) {
        log::get("quillet_api::hub")->warn("cannot record play error={}", recorded.error().message);
    }
}

void Hub::autoplay(const Snapshot& snapshot, const std::vector<std::int64_t>& seeds) {
    // Tracks in the copied queue are excluded, so the picker does not offer what the zone already
    // holds.
    std::set<std::int64_t> queued;
    for (const auto& slot : snapshot.zone.queue)
        queued.insert(slot.track_id);
    auto picked = picker_(*library_, seeds, queued, autoplay_count);
    std::vector<std::int64_t> picks;
    if (picked) {
        picks = std::move(*picked);
    } else {
        // After a failed pick, append_auto is still called, with an empty list.
        log::get("quillet_api::hub")
            ->warn("autoplay: cannot pick tracks error={}", picked.error().message);
    }
    // Picking ran without the zone lock, so the zone may have moved on since the copy; the picks
    // therefore go to the live zone. This counts as a new operation with a higher number, so its
    // saves and broadcasts are not dropped in favour of those of the operation that asked for
    // autoplay.
    change_zone(snapshot.zone.id, [&](zones::Zone& zone) { return zone.append_auto(picks); });
}

}  // namespace quillet::zones
