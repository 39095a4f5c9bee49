/*
 * Builds small zones for tests and turns the outcome into text and id lists that an assertion can
 * compare. A test sets up a zone with zone_of, runs a method that appends effects or reorders the
 * queue, then checks describe or track_ids. The effect text is compared exactly, so changing a
 * format string here breaks the expectations that spell it out.
 */
#include "server/zones/zone_fixture.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quillet::zones::testing {

namespace {

// std::visit picks the overload by the effect's type, so a type added to the variant needs its own
// overload here before describe compiles.
struct Describe {
    std::string operator()(const effect::Load& e) const {
        return fmt::format("Load({} {} @{})", e.play ? "play" : "paused", e.track_id, e.start_ms);
    }
    std::string operator()(const effect::Preload& e) const {
        return fmt::format("Preload({})", e.track_id);
    }
    std::string operator()(const effect::CancelPreload&) const { return "CancelPreload"; }
    std::string operator()(const effect::Play&) const { return "Play"; }
    std::string operator()(const effect::Pause&) const { return "Pause"; }
    std::string operator()(const effect::Stop&) const { return "Stop"; }
    std::string operator()(const effect::Seek& e) const {
        return fmt::format("Seek({})", e.position_ms);
    }
    std::string operator()(const effect::Volume& e) const {
        return fmt::format("Volume({})", e.volume);
    }
    std::string operator()(const effect::ZoneChanged&) const { return "ZoneChanged"; }
    std::string operator()(const effect::QueueChanged&) const { return "QueueChanged"; }
    std::string operator()(const effect::Persist& e) const {
        return e.with_queue ? "Persist(queue)" : "Persist";
    }
    std::string operator()(const effect::RecordPlay& e) const {
        // The check is for presence, not for zero: an absent time gives "RecordPlay(7)", while a
        // stored 0 gives "RecordPlay(7 0ms)".
        if (!e.played_ms) return fmt::format("RecordPlay({})", e.track_id);
        return fmt::format("RecordPlay({} {}ms)", e.track_id, *e.played_ms);
    }
    std::string operator()(const effect::Autoplay& e) const {
        return fmt::format("Autoplay[{}]", fmt::join(e.seeds, " "));
    }
};

}  // namespace

std::string describe(const Effects& effects) {
    std::vector<std::string> parts;
    parts.reserve(effects.size());
    for (const Effect& e : effects)
        parts.push_back(std::visit(Describe{}, e));
    return fmt::format("{}", fmt::join(parts, " "));
}

// Slots go straight into the queue without queue_changed, so queue_version stays as create left
// it. The zone is online, unlike one fresh from create, and `current` is not checked against the
// number of ids.
Zone zone_of(const std::vector<std::int64_t>& ids, std::optional<std::size_t> current,
             model::PlayState state, std::int64_t position_ms) {
    Zone zone = Zone::create("z", "Zone", "z");
    for (const std::int64_t id : ids)
        zone.queue.push_back(Slot{.track_id = id});
    zone.current_index = current;
    zone.state = state;
    zone.position_ms = position_ms;
    zone.player_online = true;
    return zone;
}

std::vector<std::int64_t> track_ids(const Zone& zone) {
    std::vector<std::int64_t> ids;
    for (const Slot& slot : zone.queue)
        ids.push_back(slot.track_id);
    return ids;
}

}  // namespace quillet::zones::testing
