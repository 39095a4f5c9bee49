/*
 * Keeps the table of zones and the table of connected players, and turns connects, disconnects,
 * reports and commands into zone operations. An operation changes the live zone under the zone
 * mutex, takes a numbered copy with take() before releasing it, and then passes that copy and the
 * effects to apply(). Reports and commands get there through change_zone, while connecting and
 * disconnecting follow the same steps by hand because they also update the player table. The state
 * readers copy zones out under the mutex and build the answer afterwards, since state_of reads the
 * catalogue.
 */
#include "server/zones/hub.hpp"

#include <algorithm>
#include <utility>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "model/ws_message_writer.hpp"
#include "server/catalogue/connection.hpp"
#include "server/recommendations/radio.hpp"
#include "server/zones/player_name.hpp"

namespace quillet::zones {

namespace {

// Must accept the words repeat_text writes when a zone is saved; any other text, an empty one
// included, gives off.
model::RepeatMode repeat_from_text(std::string_view text) {
    if (text == "all") return model::RepeatMode::all;
    if (text == "one") return model::RepeatMode::one;
    return model::RepeatMode::off;
}

// stored_form saves a slot's track id and original position but not its automatic flag, so tracks
// that autoplay had added come back from a restart as ordinary slots.
zones::Zone restore(const catalogue::StoredZone& stored) {
    std::vector<zones::Slot> slots;
    slots.reserve(stored.queue.size());
    for (const auto& item : stored.queue) {
        slots.push_back(zones::Slot{.original_position = item.original_position,
                                    .track_id = item.track_id,
                                    .automatic = false});
    }
    // A name stored before names were cut is cut too; the zone's next save stores it so.
    return zones::Zone::restore(stored.id, std::string(cut_player_name(stored.name)),
                                stored.player_id, std::move(slots), stored.current_index,
                                stored.position_ms, stored.shuffle, repeat_from_text(stored.repeat),
                                stored.volume);
}

}  // namespace

catalogue::Result<std::vector<std::int64_t>> radio_picks(catalogue::Library& library,
                                                         std::span<const std::int64_t> seeds,
                                                         const std::set<std::int64_t>& excluded,
                                                         std::size_t count) {
    return recommendations::radio_tracks(library, seeds, excluded, count, catalogue::db::now());
}

Hub::Hub(std::shared_ptr<catalogue::Library> library, RadioPicker picker)
    : library_(std::move(library)), picker_(std::move(picker)) {}

std::shared_ptr<Hub> Hub::create(std::shared_ptr<catalogue::Library> library, RadioPicker picker) {
    auto hub = std::make_shared<Hub>(library, std::move(picker));
    const auto logger = log::get("quillet_api::hub");
    auto stored = library->load_zones();
    if (!stored) {
        // The caller gets a working hub even when loading fails as a whole; it just starts with no
        // zones.
        logger->error("cannot load zones error={}", stored.error().message);
        return hub;
    }
    for (const auto& bad : stored->unreadable) {
        logger->error("cannot load zone zone_id={} error={}", log::escaped(bad.id),
                      log::escaped(bad.error.message));
        // A player with this id can still connect: register_player then makes it a new zone, which
        // lives in memory only because persist refuses ids in this set.
        hub->unreadable_zones_.insert(bad.id);
    }
    for (const auto& zone : stored->zones) {
        hub->zones_.insert_or_assign(zone.id, Entry{.zone = restore(zone)});
    }
    return hub;
}

// Call with zones_mutex_ held, in the same locked section as the change, so that copy, number and
// effects belong together. The count is raised before use: a zone's first operation is 1, above
// the 0 at which the marks in Order start. Copies of one zone share its Order, which is how late
// ones are recognised.
Hub::Snapshot Hub::take(Entry& entry) {
    return Snapshot{.zone = entry.zone, .operation = ++entry.operations, .order = entry.order};
}

void Hub::register_player(const std::string& player_id, const std::string& sent_name,
                          const std::string& sent_kind, std::uint64_t connection,
                          std::shared_ptr<Player> player) {
    const std::string name(cut_player_name(sent_name));
    const std::string kind(cut_player_kind(sent_kind));
    const auto logger = log::get("quillet_api::hub");
    if (auto saved = library_->upsert_player(player_id, name, kind); !saved) {
        // A failed save is only logged; the player is connected all the same.
        logger->warn("cannot save player error={}", saved.error().message);
    }
    {
        // The connection goes into the player table before the zone operation runs, because send()
        // looks it up there: in the other order, messages caused by player_connected would go to
        // the previous connection or to nobody.
        std::lock_guard lock(players_mutex_);
        players_.insert_or_assign(player_id, PlayerConn{std::move(player), connection});
    }
    Snapshot snapshot;
    zones::Effects effects;
    {
        std::lock_guard lock(zones_mutex_);
        // A player's zone has the player's id as its own id, so from_player can pass a player id
        // as a zone id. An existing zone keeps its queue and settings and only takes the new name.
        auto [it, created] = zones_.try_emplace(player_id);
        if (created) it->second.zone = zones::Zone::create(player_id, name, player_id);
        it->second.zone.name = name;
        effects = it->second.zone.player_connected();
        // A new zone has nothing stored yet, so its row and queue are both saved, after the
        // effects of connecting.
        if (created) effects.emplace_back(zones::effect::Persist{true});
        snapshot = take(it->second);
    }
    logger->info("player connected player_id={} name={} kind={}", log::escaped(player_id),
                 log::escaped(name), log::escaped(kind));
    apply(snapshot, std::move(effects));
}

void Hub::unregister_player(const std::string& player_id, std::uint64_t connection) {
    {
        std::lock_guard lock(players_mutex_);
        auto found = players_.find(player_id);
        // If connection 8 has replaced connection 7, a late call for 7 finds 8 here and returns,
        // leaving both the player entry and the zone as they are.
        if (found == players_.end() || found->second.connection != connection) return;
        players_.erase(found);
    }
    std::optional<Snapshot> snapshot;
    zones::Effects effects;
    {
        std::lock_guard lock(zones_mutex_);
        if (auto found = zones_.find(player_id); found != zones_.end()) {
            // The zone stays in the table after its player has gone, so it can still be read and
            // changed.
            effects = found->second.zone.player_disconnected();
            snapshot = take(found->second);
        }
    }
    log::get("quillet_api::hub")->info("player disconnected player_id={}", log::escaped(player_id));
    if (snapshot) apply(*snapshot, std::move(effects));
}

bool Hub::change_zone(const std::string& zone_id, const ZoneChange& change) {
    Snapshot snapshot;
    zones::Effects effects;
    {
        std::lock_guard lock(zones_mutex_);
        auto found = zones_.find(zone_id);
        if (found == zones_.end()) return false;
        // The change runs with zones_mutex_ held, and that mutex is not recursive: a change that
        // called back into a hub method taking it would deadlock.
        effects = change(found->second.zone);
        snapshot = take(found->second);
    }
    // Must stay outside the locked section, as an autoplay effect calls change_zone again.
    apply(snapshot, std::move(effects));
    return true;
}

void Hub::from_player(const std::string& player_id, const ZoneChange& change) {
    change_zone(player_id, change);
}

bool Hub::command(const std::string& zone_id, const model::ZoneCommand& command) {
    // change_zone returns true when it found the zone, so the answer is turned round here.
    return !change_zone(zone_id, [&](zones::Zone& zone) { return zone.command(command); });
}

model::ZoneState Hub::state_of(const zones::Zone& zone) {
    model::ZoneState state;
    state.id = zone.id;
    state.name = zone.name;
    state.playerId = zone.player_id;
    state.playerOnline = zone.player_online;
    // The zone may still hold a playing or paused state while its player is away; clients are
    // shown stopped until the player is back.
    state.state = zone.player_online ? zone.state : model::PlayState::stopped;
    if (zone.current_index) state.currentIndex = static_cast<std::int64_t>(*zone.current_index);
    if (const zones::Slot* slot = zone.current_slot()) {
        // When the lookup fails or the track is no longer in the catalogue, the state goes out
        // without track details but still with its index and position.
        if (auto track = library_->track(slot->track_id); track && *track) {
            state.currentTrack = std::move(**track);
        }
    }
    state.positionMs = zone.position_ms;
    state.shuffle = zone.shuffle;
    state.repeat = zone.repeat;
    state.queueLength = static_cast<std::int64_t>(zone.queue.size());
    state.queueVersion = zone.queue_version;
    state.volume = zone.volume;
    state.signalPath = zone.signal_path;
    state.autoplay = zone.autoplay;
    return state;
}

std::optional<model::ZoneState> Hub::zone_state(const std::string& zone_id) {
    std::optional<zones::Zone> zone;
    {
        std::lock_guard lock(zones_mutex_);
        if (auto found = zones_.find(zone_id); found != zones_.end()) zone = found->second.zone;
    }
    if (!zone) return std::nullopt;
    return state_of(*zone);
}

std::vector<model::ZoneState> Hub::zone_states() {
    std::vector<zones::Zone> zones;
    {
        std::lock_guard lock(zones_mutex_);
        zones.reserve(zones_.size());
        for (const auto& [id, entry] : zones_)
            zones.push_back(entry.zone);
    }
    std::vector<model::ZoneState> states;
    states.reserve(zones.size());
    for (const auto& zone : zones)
        states.push_back(state_of(zone));
    // The copies come out of the map in id order, and a stable sort keeps that order among zones
    // with the same name, so the list does not jump about between calls.
    std::ranges::stable_sort(states, std::less<>(), &model::ZoneState::name);
    return states;
}

std::optional<QueueView> Hub::queue(const std::string& zone_id) {
    // The view is built under the lock, unlike the zone states, because it needs only the zone's
    // own fields and no catalogue read.
    std::lock_guard lock(zones_mutex_);
    auto found = zones_.find(zone_id);
    if (found == zones_.end()) return std::nullopt;
    const zones::Zone& zone = found->second.zone;
    QueueView view;
    view.slots.reserve(zone.queue.size());
    for (const auto& slot : zone.queue)
        view.slots.emplace_back(slot.track_id, slot.automatic);
    view.version = zone.queue_version;
    view.current_index = zone.current_index;
    return view;
}

void Hub::broadcast(const model::ServerMessage& message) {
    broadcast(model::write_server_message(message));
}

void Hub::broadcast(std::string json_text) {
    // The text is shared as a pointer to const, so one copy can serve many sessions and none of
    // them can alter it.
    channel_.send(std::make_shared<const std::string>(std::move(json_text)));
}

}  // namespace quillet::zones
