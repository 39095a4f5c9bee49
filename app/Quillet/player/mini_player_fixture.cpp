/*
 * Supplies a hand-driven source and ready-made tracks, zones and queues for testing the mini
 * player. A test sets the public values of the source, calls `changed()` to run the followers, and
 * then reads the recorded commands. Nothing is announced when a value is merely set.
 */
#include "app/Quillet/player/mini_player_fixture.hpp"

#include <string>

namespace quillet::app::testing {

FakeMiniPlayerSource::FakeMiniPlayerSource()
    : server_(QUrl(QStringLiteral("http://127.0.0.1:8840")), std::make_shared<kit::RestSession>()) {
}

// Records the time asked for and returns the set value unchanged; it does not advance with `at`.
std::int64_t FakeMiniPlayerSource::position(std::chrono::system_clock::time_point at) const {
    askedAt.push_back(at);
    return positionValue;
}

void FakeMiniPlayerSource::follow(QObject* receiver, std::function<void()> changed) {
    followers_.emplace_back(receiver, std::move(changed));
}

// The QPointer turns null once its receiver is destroyed, which keeps a callback that captured
// that receiver from running afterwards.
void FakeMiniPlayerSource::changed() {
    for (const auto& [receiver, call] : followers_) {
        if (receiver != nullptr) call();
    }
}

// Texts and artwork key derive from the id, so a test can predict them: 101 gives "Song 101" and
// "art-101".
kit::schemas::Track miniTrack(std::int64_t id, std::int64_t durationMs) {
    kit::schemas::Track track;
    track.id = id;
    track.title = "Song " + std::to_string(id);
    track.artist = "Artist " + std::to_string(id);
    track.album = "Album " + std::to_string(id);
    track.artwork = "art-" + std::to_string(id);
    track.durationMs = durationMs;
    track.format.bitsPerSample = 24;
    track.format.sampleRate = 96'000;
    track.available = true;
    return track;
}

kit::schemas::ZoneState miniZone(std::optional<kit::schemas::Track> track,
                                 std::int64_t queueLength) {
    kit::schemas::ZoneState zone;
    zone.id = "zone-1";
    zone.name = "Living Room";
    zone.playerId = "zone-1";
    zone.currentTrack = std::move(track);
    zone.queueLength = queueLength;
    return zone;
}

// Track ids are 100 plus the position: positions 3 and 5 hold tracks 103 and 105. Positions may
// have gaps, which lets a test tell a queue position from a row index.
kit::schemas::Queue miniQueue(const std::vector<std::int64_t>& positions,
                              std::optional<std::int64_t> current) {
    kit::schemas::Queue queue;
    queue.zoneId = "zone-1";
    queue.currentIndex = current;
    for (const auto position : positions) {
        kit::schemas::QueueEntry entry;
        entry.position = position;
        entry.track = miniTrack(100 + position);
        queue.items.push_back(std::move(entry));
    }
    return queue;
}

}  // namespace quillet::app::testing
