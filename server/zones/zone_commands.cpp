/*
 * Carries out client commands on a zone. `Zone::command` visits the command with a `Commands`
 * object, whose matching overload edits the zone in place and collects effects in order. Overloads
 * that change playback go through `load`, `stop_at_end` or the private helpers; those that edit
 * the queue finish the edit and then announce it. An overload either returns an empty list, when
 * the command asks for nothing that can be done, or closes with the state broadcast and a save.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "server/zones/zone.hpp"

namespace quillet::zones {

namespace {

namespace cmd = model::zone_command;
using model::PlayState;
using model::RepeatMode;

// The volume scale of the zone state.
constexpr double max_volume = 100.0;
constexpr std::int64_t restart_after_ms = 3000;

// Every command ends with the state broadcast and, unless it stored the queue already, a save of
// the zone's row.
void tail(Effects& out) {
    // `queue_changed` already emits `Persist{true}`, so after it a second save would be redundant.
    // The search sees just what is in the list so far, so `tail` has to come last.
    const bool persisted = std::ranges::any_of(
        out, [](const Effect& e) { return std::holds_alternative<effect::Persist>(e); });
    out.emplace_back(effect::ZoneChanged{});
    if (!persisted) out.emplace_back(effect::Persist{false});
}

// An index from a client, when it names a slot of a queue of `size` slots.
std::optional<std::size_t> slot_index(std::int64_t index, std::size_t size) {
    // The sign is checked first, so the cast keeps the value. INT64_MAX and -1 both give no index.
    if (index < 0 || static_cast<std::uint64_t>(index) >= size) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// Buffering counts as playing here: a track that is still loading can be paused.
bool active(PlayState state) {
    return state == PlayState::playing || state == PlayState::buffering;
}

class Commands {
  public:
    explicit Commands(Zone& zone) : z_(zone) {}

    Effects operator()(const cmd::Play&) {
        Effects out;
        play(out);
        return out;
    }

    Effects operator()(const cmd::Pause&) {
        Effects out;
        pause(out);
        return out;
    }

    // `play` and `pause` add the tail themselves, so it must not be added again here.
    Effects operator()(const cmd::PlayPause&) {
        Effects out;
        if (active(z_.state)) {
            pause(out);
        } else {
            play(out);
        }
        return out;
    }

    Effects operator()(const cmd::Stop&) {
        Effects out;
        stop_playing(out);
        tail(out);
        return out;
    }

    // Skipping moves on even with repeat one, unlike `following()`, which stays on the slot. On
    // the last of two slots, repeat off stops and the other modes wrap to slot 0.
    Effects operator()(const cmd::Next&) {
        Effects out;
        if (const Slot* slot = z_.current_slot()) {
            // Recorded before `step_to`, which sets the position back to 0.
            if (z_.position_ms > 0)
                out.emplace_back(effect::RecordPlay{slot->track_id, z_.position_ms});
            std::size_t target = *z_.current_index + 1;
            if (target >= z_.queue.size()) {
                if (z_.repeat == RepeatMode::off) {
                    z_.stop_at_end(out);
                    tail(out);
                    return out;
                }
                target = 0;
            }
            step_to(target, out);
        }
        tail(out);
        return out;
    }

    // More than 3000 ms into the track it goes back to the start and keeps the play state: 3001
    // restarts, 3000 steps back. A stopped zone steps back whatever its position is.
    Effects operator()(const cmd::Previous&) {
        Effects out;
        if (z_.current_slot() != nullptr) {
            if (z_.state != PlayState::stopped && z_.position_ms > restart_after_ms) {
                z_.position_ms = 0;
                out.emplace_back(effect::Seek{0});
            } else {
                const std::size_t c = *z_.current_index;
                // Slot 0 with repeat off is its own target, so the track is loaded again; with
                // repeat on, the target is the last slot.
                std::size_t target = c == 0 ? 0 : c - 1;
                if (c == 0 && z_.repeat != RepeatMode::off) target = z_.queue.size() - 1;
                step_to(target, out);
            }
        }
        tail(out);
        return out;
    }

    Effects operator()(const cmd::Seek& seek) {
        Effects out;
        if (z_.current_slot() != nullptr) {
            z_.position_ms = std::max<std::int64_t>(seek.positionMs, 0);
            // A stopped zone has no track loaded to seek in, so the track is loaded paused at the
            // new position.
            if (z_.state == PlayState::stopped) {
                z_.load(*z_.current_index, z_.position_ms, false, out);
            } else {
                out.emplace_back(effect::Seek{z_.position_ms});
            }
        }
        tail(out);
        return out;
    }

    Effects operator()(const cmd::PlayTracks& play_tracks) {
        const auto& ids = play_tracks.trackIds;
        // Returning here also keeps `last` below from wrapping around, and the clamp's bounds in
        // order.
        if (ids.empty()) return {};
        Effects out;
        // Reads the current slot, so it has to come before the queue is cleared.
        z_.record_current(out);
        const auto last = static_cast<std::int64_t>(ids.size() - 1);
        // Clamped while still signed: with three ids, 99 becomes 2 and a negative index becomes 0.
        auto start = static_cast<std::size_t>(
            std::clamp<std::int64_t>(play_tracks.startIndex.value_or(0), 0, last));
        z_.queue.clear();
        z_.queue.reserve(ids.size());
        for (const std::int64_t id : ids)
            z_.queue.push_back(
                Slot{.original_position = std::nullopt, .track_id = id, .automatic = false});
        // The shuffle puts the chosen slot first, so playback starts at 0 whatever `start` was.
        if (z_.shuffle) {
            z_.apply_shuffle(start);
            start = 0;
        }
        z_.load(start, 0, true, out);
        // `load` has already dropped the preloaded index, so no `CancelPreload` is needed with
        // this announcement.
        ++z_.queue_version;
        out.emplace_back(effect::QueueChanged{});
        out.emplace_back(effect::Persist{true});
        tail(out);
        return out;
    }

    Effects operator()(const cmd::AddToQueue& add) {
        if (add.trackIds.empty()) return {};
        Effects out;
        const bool has_current = z_.current_slot() != nullptr;
        const std::size_t before = z_.queue.size();
        std::size_t at = before;
        // In both modes the new slots go behind the current one, so its index stays right. Without
        // a current slot, `next` puts them at the front.
        if (add.mode == model::QueueMode::next) at = has_current ? *z_.current_index + 1 : 0;
        std::vector<Slot> slots;
        slots.reserve(add.trackIds.size());
        for (std::size_t i = 0; i < add.trackIds.size(); ++i) {
            Slot slot{
                .original_position = std::nullopt, .track_id = add.trackIds[i], .automatic = false};
            // Gives the slot a place for when shuffle is turned off: two tracks added to a queue
            // of three get 3 and 4.
            if (z_.shuffle) slot.original_position = static_cast<std::int64_t>(before + i);
            slots.push_back(slot);
        }
        z_.queue.insert(z_.queue.begin() + static_cast<std::ptrdiff_t>(at), slots.begin(),
                        slots.end());
        // Slot 0 becomes current but nothing is loaded; adding to the queue does not start
        // playback.
        if (!has_current) {
            z_.current_index = 0;
            z_.position_ms = 0;
        }
        z_.queue_changed(out);
        tail(out);
        return out;
    }

    // An index outside the queue moves nothing but still gets the tail, so the client sees the
    // state again.
    Effects operator()(const cmd::JumpTo& jump) {
        Effects out;
        if (const auto index = slot_index(jump.index, z_.queue.size())) {
            z_.record_current(out);
            z_.load(*index, 0, true, out);
        }
        tail(out);
        return out;
    }

    Effects operator()(const cmd::Remove& remove) {
        std::vector<std::size_t> positions;
        positions.reserve(remove.positions.size());
        for (const std::int64_t p : remove.positions) {
            if (const auto index = slot_index(p, z_.queue.size())) positions.push_back(*index);
        }
        if (positions.empty()) return {};
        // Sorted for the binary searches below, and without duplicates so that a slot named twice
        // shifts the current index once. On four slots, [5, 1, 1, -2] becomes [1].
        std::ranges::sort(positions);
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());

        Effects out;
        const bool had_current = z_.current_slot() != nullptr;
        std::size_t current = had_current ? *z_.current_index : 0;
        const bool current_removed = had_current && std::ranges::binary_search(positions, current);
        // One pass over the queue, however many slots go.
        std::vector<bool> dropped(z_.queue.size());
        for (const std::size_t p : positions)
            dropped[p] = true;
        std::size_t index = 0;
        // The counter is captured by reference, so it keeps counting even where the algorithm
        // copies the predicate.
        std::erase_if(z_.queue, [&](const Slot&) { return dropped[index++]; });
        if (had_current) {
            // Subtracts the number of removed slots before the current one: current 3 with slot 1
            // removed becomes 2. If the current slot itself went, the result names the slot that
            // followed it.
            current -= static_cast<std::size_t>(std::ranges::lower_bound(positions, current) -
                                                positions.begin());
        }
        if (had_current) z_.current_index = current;

        if (z_.queue.empty()) {
            z_.current_index.reset();
            if (z_.state != PlayState::stopped) z_.stop_at_end(out);
        } else if (current_removed) {
            // Past the end when the last slot was the current one; then the new last slot takes
            // over.
            const std::size_t target = std::min(current, z_.queue.size() - 1);
            if (z_.state == PlayState::stopped) {
                z_.current_index = target;
                z_.position_ms = 0;
            } else {
                // A paused zone gets the replacement paused; a playing or buffering one plays it.
                z_.load(target, 0, z_.state != PlayState::paused, out);
            }
        }
        z_.queue_changed(out);
        tail(out);
        return out;
    }

    Effects operator()(const cmd::Move& move) {
        const auto from = slot_index(move.from, z_.queue.size());
        const auto to = slot_index(move.to, z_.queue.size());
        if (!from || !to || *from == *to) return {};
        const Slot slot = z_.queue[*from];
        z_.queue.erase(z_.queue.begin() + static_cast<std::ptrdiff_t>(*from));
        // `to` is the place in the finished queue, because the insert comes after the erase.
        z_.queue.insert(z_.queue.begin() + static_cast<std::ptrdiff_t>(*to), slot);
        // The current index follows its slot. Moving 0 to 3 with current 2 makes it 1; moving 3 to
        // 0 with current 1 makes it 2.
        if (z_.current_index) {
            std::size_t& c = *z_.current_index;
            if (c == *from) {
                c = *to;
            } else if (*from < c && c <= *to) {
                --c;
            } else if (*to <= c && c < *from) {
                ++c;
            }
        }
        Effects out;
        z_.queue_changed(out);
        tail(out);
        return out;
    }

    Effects operator()(const cmd::ClearQueue&) {
        Effects out;
        // Comes first because it records the current track, which it looks up in the queue.
        stop_playing(out);
        z_.queue.clear();
        z_.current_index.reset();
        z_.queue_changed(out);
        tail(out);
        return out;
    }

    Effects operator()(const cmd::SetShuffle& set) {
        Effects out;
        if (set.shuffle != z_.shuffle) {
            z_.shuffle = set.shuffle;
            if (set.shuffle) {
                const bool has_current = z_.current_slot() != nullptr;
                z_.apply_shuffle(has_current ? *z_.current_index : 0);
                // `apply_shuffle` put the current slot first but leaves the index to the caller;
                // `restore_order` looks after it itself.
                if (has_current) z_.current_index = 0;
            } else {
                z_.restore_order();
            }
            z_.queue_changed(out);
        }
        tail(out);
        return out;
    }

    Effects operator()(const cmd::SetRepeat& set) {
        Effects out;
        if (set.repeat == z_.repeat) {
            tail(out);
            return out;
        }
        z_.repeat = set.repeat;
        // The preloaded track was chosen under the old repeat mode and may not be the next one any
        // more.
        if (z_.preloaded_index) {
            z_.preloaded_index.reset();
            out.emplace_back(effect::CancelPreload{});
        }
        out.emplace_back(effect::Persist{false});
        out.emplace_back(effect::ZoneChanged{});
        return out;
    }

    // The zone keeps its own volume until the player reports the new one. A value outside the
    // volume scale is held to it; one that is not a number tells the player nothing.
    Effects operator()(const cmd::SetVolume& set) {
        Effects out;
        if (std::isfinite(set.volume)) {
            out.emplace_back(effect::Volume{std::clamp(set.volume, 0.0, max_volume)});
        }
        tail(out);
        return out;
    }

    Effects operator()(const cmd::SetAutoplay& set) {
        Effects out;
        z_.autoplay = set.autoplay;
        if (set.autoplay) {
            z_.maybe_extend(out);
        } else {
            // Slots up to this index stay, so the current index needs no shift. Without a current
            // slot, slot 0 alone is held back.
            const std::size_t keep_through = z_.current_slot() != nullptr ? *z_.current_index : 0;
            std::size_t index = 0;
            const auto removed = std::erase_if(z_.queue, [&](const Slot& slot) {
                return index++ > keep_through && slot.automatic;
            });
            if (removed > 0) z_.queue_changed(out);
        }
        tail(out);
        return out;
    }

  private:
    // Stop and clearQueue: a zone that was not stopped records its track and stops.
    void stop_playing(Effects& out) {
        // Already stopped: no second `Stop`, and the kept position stays for a later play.
        if (z_.state == PlayState::stopped) return;
        z_.record_current(out);
        z_.state = PlayState::stopped;
        z_.position_ms = 0;
        z_.preloaded_index.reset();
        out.emplace_back(effect::Stop{});
    }

    void play(Effects& out) {
        if (z_.state == PlayState::paused) {
            z_.state = PlayState::playing;
            out.emplace_back(effect::Play{});
        } else if (z_.state == PlayState::stopped && !z_.queue.empty()) {
            std::size_t index = 0;
            // Held to the last slot, because `load` does not check its index.
            if (z_.current_index) index = std::min(*z_.current_index, z_.queue.size() - 1);
            // The position is kept: after a restart or a reconnect play resumes where it was.
            z_.load(index, z_.position_ms, true, out);
        }
        tail(out);
    }

    void pause(Effects& out) {
        if (active(z_.state)) {
            z_.state = PlayState::paused;
            out.emplace_back(effect::Pause{});
        }
        tail(out);
    }

    // Next and previous: a stopped zone only moves its current slot; otherwise the target plays.
    void step_to(std::size_t target, Effects& out) {
        if (z_.state == PlayState::stopped) {
            z_.current_index = target;
            z_.position_ms = 0;
        } else {
            z_.load(target, 0, true, out);
        }
    }

    Zone& z_;
};

}  // namespace

// `std::visit` needs an overload for each alternative, so a new kind of command does not compile
// until `Commands` handles it.
Effects Zone::command(const model::ZoneCommand& command) {
    return std::visit(Commands(*this), static_cast<const model::ZoneCommand::variant&>(command));
}

}  // namespace quillet::zones
