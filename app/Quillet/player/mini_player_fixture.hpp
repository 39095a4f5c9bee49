#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/Quillet/player/mini_player_model.hpp"

namespace quillet::app::testing {

// A mini player source whose state the test sets; it records the commands sent and the times
// asked for, and tells its followers when the test calls `changed()`.
class FakeMiniPlayerSource : public MiniPlayerSource {
  public:
    FakeMiniPlayerSource();

    const kit::schemas::ZoneState* zone() const override {
        return zoneValue ? &*zoneValue : nullptr;
    }
    const std::optional<kit::schemas::Queue>& queue() const override { return queueValue; }
    bool isPlaying() const override { return playingValue; }
    std::optional<playback::SignalPath> signalPath() const override { return pathValue; }
    const kit::QuilletServer& server() const override { return server_; }
    std::int64_t position(std::chrono::system_clock::time_point at) const override;
    void command(const kit::ZoneCommand& command) override { commands.push_back(command); }
    void follow(QObject* receiver, std::function<void()> changed) override;

    // Tells the followers that still live.
    void changed();

    std::optional<kit::schemas::ZoneState> zoneValue;
    std::optional<kit::schemas::Queue> queueValue;
    bool playingValue = false;
    std::optional<playback::SignalPath> pathValue;
    std::int64_t positionValue = 0;
    std::vector<kit::ZoneCommand> commands;
    mutable std::vector<std::chrono::system_clock::time_point> askedAt;

  private:
    kit::QuilletServer server_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> followers_;
};

// A track with a title, an artist, an album, a 24/96 format and the artwork key "art-<id>".
kit::schemas::Track miniTrack(std::int64_t id, std::int64_t durationMs = 200'000);
// A zone that holds `track` in a queue of `queueLength`.
kit::schemas::ZoneState miniZone(std::optional<kit::schemas::Track> track,
                                 std::int64_t queueLength = 3);
// A queue of the tracks with these positions, the current one at `current`.
kit::schemas::Queue miniQueue(const std::vector<std::int64_t>& positions,
                              std::optional<std::int64_t> current);

}  // namespace quillet::app::testing
