#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/value.hpp"
#include "model/zone.hpp"
#include "model/zone_command.hpp"
#include "server/zones/effect.hpp"

// One playback target: a player's queue, the position in it and the transport state.
namespace quillet::zones {

// One queue entry.
struct Slot {
    // Where the slot stood before the queue was shuffled; only while shuffle is on.
    std::optional<std::int64_t> original_position;
    std::int64_t track_id = 0;
    bool automatic = false;  // appended by autoplay
    friend bool operator==(const Slot&, const Slot&) = default;
};

// A plain value: operations change it in place, do no I/O, never fail and return the effects
// for the hub to carry out. It has no lock; the hub runs every operation under its zone lock and
// carries the effects out on a copy.
struct Zone {
    std::string id;
    std::string name;
    std::string player_id;
    std::vector<Slot> queue;  // play order (the shuffled order while shuffle is on)
    std::optional<std::size_t> current_index;
    std::optional<std::size_t> preloaded_index;  // a Preload was sent and has not started yet
    std::int64_t position_ms = 0;                // never negative
    model::PlayState state = model::PlayState::stopped;
    std::optional<double> volume;  // as the player last reported it
    std::optional<json::Value> signal_path;
    std::int64_t queue_version = 1;  // not stored: 1 for every new or restored zone
    bool player_online = false;
    bool shuffle = false;
    model::RepeatMode repeat = model::RepeatMode::off;
    bool autoplay = true;
    bool autoplay_pending = false;  // an Autoplay effect is waiting for its answer
    bool preload_wanted = false;    // the player asked for a next track that autoplay will bring
    // The player reported the end of the current track and the zone moved on: the stop it reports
    // next, about the track it ended, is past and not the zone's state.
    bool stop_after_end_due = false;

    // A zone for a player that said hello for the first time.
    static Zone create(std::string id, std::string name, std::string player_id);
    // A stored zone; a current index outside the queue (or negative) gives no current slot.
    static Zone restore(std::string id, std::string name, std::string player_id,
                        std::vector<Slot> queue, std::optional<std::int64_t> current_index,
                        std::int64_t position_ms, bool shuffle, model::RepeatMode repeat,
                        std::optional<double> volume);

    // ----- commands (zone_commands.cpp)
    Effects command(const model::ZoneCommand& command);

    // ----- player reports and autoplay (zone_events.cpp); a report about another track than
    // the one it must name changes nothing and returns no effects.
    Effects player_state(model::PlayState reported, std::optional<std::int64_t> track_id,
                         std::int64_t reported_position_ms, std::optional<double> reported_volume,
                         std::optional<json::Value> reported_signal_path);
    Effects need_next(std::int64_t track_id);
    Effects track_started(std::int64_t track_id);
    Effects track_ended(std::int64_t track_id);
    Effects player_connected();
    Effects player_disconnected();
    // The autoplay check: asks for more tracks when two or fewer follow the current one.
    void maybe_extend(Effects& out);
    // The answer to an Autoplay effect (also when the pick failed: an empty list).
    Effects append_auto(std::span<const std::int64_t> track_ids);

    // ----- shuffle (zone_shuffle.cpp); neither emits effects
    // Shuffles the queue with the slot at `keep` (held to the last index) first.
    void apply_shuffle(std::size_t keep);
    // Sorts the queue back by the remembered positions; the current slot stays current.
    void restore_order();

    // ----- shared steps
    // The current slot, when the current index names one.
    const Slot* current_slot() const;
    // The slot that plays after the current one: the same with repeat one, the first after the
    // last with repeat all.
    std::optional<std::size_t> following() const;
    void load(std::size_t index, std::int64_t start_ms, bool play, Effects& out);
    void stop_at_end(Effects& out);
    void queue_changed(Effects& out);
    void record_current(Effects& out);
};

}  // namespace quillet::zones
