#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "model/ws_message.hpp"
#include "model/zone.hpp"
#include "server/catalogue/library.hpp"
#include "server/zones/message_queue.hpp"
#include "server/zones/player.hpp"
#include "server/zones/zone.hpp"

namespace quillet::zones {

// Autoplay's source of tracks: up to `count` track ids like the seeds, none of `excluded`.
using RadioPicker = std::function<catalogue::Result<std::vector<std::int64_t>>(
    catalogue::Library& library, std::span<const std::int64_t> seeds,
    const std::set<std::int64_t>& excluded, std::size_t count)>;

// The default picker: the recommendations' radio picks at the current time.
catalogue::Result<std::vector<std::int64_t>> radio_picks(catalogue::Library& library,
                                                         std::span<const std::int64_t> seeds,
                                                         const std::set<std::int64_t>& excluded,
                                                         std::size_t count);

// A zone's queue as the queue endpoint reads it.
struct QueueView {
    std::vector<std::pair<std::int64_t, bool>> slots;  // track id and auto flag, in queue order
    std::int64_t version = 0;
    std::optional<std::size_t> current_index;  // as the zone holds it
};

// The zone hub: every zone (one per player) and every connected player. It runs each player
// report and zone command as one zone operation under its zone lock, copies the zone, and then
// carries out the returned effects on the copy without any lock: messages to the zone's player,
// broadcasts, saves, play records and autoplay.
//
// Each zone operation is numbered per zone; a save or state broadcast of an operation older than
// one already carried out is dropped, so that two operations running close together never store
// or announce an older zone after a newer one.
//
// Thread-safe and synchronous: it blocks on catalogue calls, so callers run it on the blocking
// pool or on threads of their own. The zone table and the player table have one mutex each and
// are never held together.
class Hub {
  public:
    using ZoneChange = std::function<zones::Effects(zones::Zone&)>;

    // Restores the stored zones (their names cut by cut_player_name). A stored zone that cannot be
    // read is logged, left out and never written over while the server runs.
    static std::shared_ptr<Hub> create(std::shared_ptr<catalogue::Library> library,
                                       RadioPicker picker = radio_picks);

    Hub(std::shared_ptr<catalogue::Library> library, RadioPicker picker);
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    // A player connected (a `player.hello`): its messages go to `player` from now on, replacing
    // an earlier connection of the same player. Its zone and its stored player take `name` cut
    // by cut_player_name, the stored player `kind` cut by cut_player_kind. Callers pass only ids
    // that fit `player_id_limit`.
    void register_player(const std::string& player_id, const std::string& name,
                         const std::string& kind, std::uint64_t connection,
                         std::shared_ptr<Player> player);
    // Only the connection that registered the player last unregisters it.
    void unregister_player(const std::string& player_id, std::uint64_t connection);
    // A player report, applied to the zone of that player; an unknown player changes nothing.
    void from_player(const std::string& player_id, const ZoneChange& change);
    // True when no zone has that id (nothing happens then); otherwise the command's effects,
    // autoplay included, are carried out before it returns (autoplay after all the others).
    bool command(const std::string& zone_id, const model::ZoneCommand& command);

    std::optional<model::ZoneState> zone_state(const std::string& zone_id);
    // Every zone, sorted by name byte by byte.
    std::vector<model::ZoneState> zone_states();
    std::optional<QueueView> queue(const std::string& zone_id);

    // To every WebSocket session; never waits.
    void broadcast(const model::ServerMessage& message);
    void broadcast(std::string json_text);
    BroadcastChannel& channel() { return channel_; }

    model::ZoneState state_of(const zones::Zone& zone);

  private:
    // Which operation of its zone a copy comes from, and the newest ones carried out.
    struct Order {
        std::mutex mutex;
        std::uint64_t state_broadcast = 0;
        std::uint64_t queue_broadcast = 0;
        std::uint64_t row_saved = 0;
        std::uint64_t queue_saved = 0;
    };
    struct Entry {
        zones::Zone zone;
        std::uint64_t operations = 0;
        std::shared_ptr<Order> order = std::make_shared<Order>();
    };
    struct Snapshot {
        zones::Zone zone;
        std::uint64_t operation = 0;
        std::shared_ptr<Order> order;
    };
    struct PlayerConn {
        std::shared_ptr<Player> player;
        std::uint64_t connection = 0;
    };

    // Runs `change` on the zone under the zone lock and carries its effects out afterwards.
    bool change_zone(const std::string& zone_id, const ZoneChange& change);
    static Snapshot take(Entry& entry);
    void apply(const Snapshot& snapshot, zones::Effects effects);
    void apply_one(const Snapshot& snapshot, const zones::Effect& effect);
    void send(const zones::Zone& zone, model::ServerMessage message);
    void persist(const Snapshot& snapshot, bool with_queue);
    void record_play(const Snapshot& snapshot, std::int64_t track_id,
                     std::optional<std::int64_t> played_ms);
    void autoplay(const Snapshot& snapshot, const std::vector<std::int64_t>& seeds);

    const std::shared_ptr<catalogue::Library> library_;
    const RadioPicker picker_;
    std::set<std::string> unreadable_zones_;  // set at creation, then only read
    BroadcastChannel channel_;

    std::mutex zones_mutex_;
    std::map<std::string, Entry> zones_;
    std::mutex players_mutex_;
    std::map<std::string, PlayerConn> players_;
};

}  // namespace quillet::zones
