/*
 * Passes a renderer driver's reports on to its zone through the hub. Each report becomes a small
 * function that is handed to the hub together with the player id; the function calls the matching
 * zone operation and returns its result to the hub.
 */
#include "server/upnp/zone_reports.hpp"

#include <utility>

#include "server/zones/hub.hpp"

namespace quillet::upnp {

namespace {

class HubReports final : public ZoneReports {
  public:
    HubReports(std::shared_ptr<zones::Hub> hub, std::string player_id)
        : hub_(std::move(hub)), player_id_(std::move(player_id)) {}

    void state(model::PlayState state, std::int64_t track_id, std::int64_t position_ms,
               std::optional<json::Value> signal_path) override {
        // This function borrows the arguments by reference and moves signal_path out, so it is
        // good for one call only, made before state() returns. The other reports copy their track
        // id instead.
        hub_->from_player(player_id_, [&](zones::Zone& zone) {
            return zone.player_state(state, track_id, position_ms, std::nullopt,
                                     std::move(signal_path));
        });
    }
    void need_next(std::int64_t track_id) override {
        hub_->from_player(player_id_,
                          [track_id](zones::Zone& zone) { return zone.need_next(track_id); });
    }
    void track_started(std::int64_t track_id) override {
        hub_->from_player(player_id_,
                          [track_id](zones::Zone& zone) { return zone.track_started(track_id); });
    }
    void track_ended(std::int64_t track_id) override {
        hub_->from_player(player_id_,
                          [track_id](zones::Zone& zone) { return zone.track_ended(track_id); });
    }

  private:
    // Shared ownership keeps the hub alive for as long as the driver holds its reports.
    std::shared_ptr<zones::Hub> hub_;
    std::string player_id_;
};

}  // namespace

std::unique_ptr<ZoneReports> hub_reports(std::shared_ptr<zones::Hub> hub, std::string player_id) {
    return std::make_unique<HubReports>(std::move(hub), std::move(player_id));
}

}  // namespace quillet::upnp
