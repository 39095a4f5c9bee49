#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/json/value.hpp"
#include "model/zone.hpp"

namespace quillet::zones {
class Hub;
}

namespace quillet::upnp {

// What a renderer driver tells its zone: the reports a WebSocket player sends as "player.state",
// "player.needNext", "player.trackStarted" and "player.trackEnded". Called on the driver's thread.
class ZoneReports {
  public:
    virtual ~ZoneReports() = default;
    virtual void state(model::PlayState state, std::int64_t track_id, std::int64_t position_ms,
                       std::optional<json::Value> signal_path) = 0;
    virtual void need_next(std::int64_t track_id) = 0;
    virtual void track_started(std::int64_t track_id) = 0;
    virtual void track_ended(std::int64_t track_id) = 0;
};

// The reports as zone operations on the hub, for the zone of `player_id`.
std::unique_ptr<ZoneReports> hub_reports(std::shared_ptr<zones::Hub> hub, std::string player_id);

}  // namespace quillet::upnp
