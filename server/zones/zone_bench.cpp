// How long the hub's zone lock is held for one command on a zone with a 10,000-entry queue: the
// zone operation plus the copy of the zone that the hub takes before it lets go of the lock.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "server/zones/zone.hpp"

namespace quillet::zones {
namespace {

namespace cmd = model::zone_command;

// Also the base of the positions below: the middle, the last slot and every hundredth one.
constexpr std::int64_t queue_length = 10'000;

Zone long_zone() {
    Zone zone = Zone::create("bench", "Bench", "bench");
    for (std::int64_t i = 0; i < queue_length; ++i) {
        zone.queue.push_back(
            Slot{.original_position = std::nullopt, .track_id = i + 1, .automatic = false});
    }
    // Slot 5000 is current with 4,999 after it, so `Next` loads slot 5001 and does not reach the
    // end of the queue.
    zone.current_index = queue_length / 2;
    zone.state = model::PlayState::playing;
    zone.player_online = true;
    zone.autoplay = false;
    return zone;
}

// Times one command plus the snapshot. The command edits the zone in place, so each iteration gets
// a fresh copy with the clock paused; otherwise a second `Remove` would start from 9,900 slots.
void run_command(benchmark::State& state, const model::ZoneCommand& command) {
    const Zone start = long_zone();
    for (auto _ : state) {
        state.PauseTiming();
        Zone zone = start;
        state.ResumeTiming();
        Effects effects = zone.command(command);
        Zone snapshot = zone;  // what the hub copies under the lock
        // Keeps the optimiser from discarding results that nothing else reads.
        benchmark::DoNotOptimize(effects);
        benchmark::DoNotOptimize(snapshot);
    }
}

// Track ids from 1 to `count`, in order.
std::vector<std::int64_t> ids(std::int64_t count) {
    std::vector<std::int64_t> out;
    for (std::int64_t i = 0; i < count; ++i)
        out.push_back(i + 1);
    return out;
}

void BM_Next(benchmark::State& state) {
    run_command(state, cmd::Next{});
}
// The erase and the insert span the whole queue, and the current index goes from 5000 to 4999.
void BM_MoveFirstToLast(benchmark::State& state) {
    run_command(state, cmd::Move{.from = 0, .to = queue_length - 1});
}
// Positions 0, 100, ... 9900 include the current slot 5000, so this also takes the path that loads
// a replacement: 50 removed slots lie before it, which makes the target 4950.
void BM_RemoveHundred(benchmark::State& state) {
    std::vector<std::int64_t> positions;
    for (std::int64_t p = 0; p < queue_length; p += 100)
        positions.push_back(p);
    run_command(state, cmd::Remove{.positions = positions});
}
// Inserts ten slots at 5001, ahead of the 4,999 that follow the current one.
void BM_AddToQueueNext(benchmark::State& state) {
    run_command(state, cmd::AddToQueue{.trackIds = ids(10), .mode = model::QueueMode::next});
}
void BM_ShuffleOn(benchmark::State& state) {
    run_command(state, cmd::SetShuffle{.shuffle = true});
}
void BM_PlayTracksReplacingTheQueue(benchmark::State& state) {
    run_command(state, cmd::PlayTracks{.trackIds = ids(queue_length), .startIndex = 0});
}
// Has its own loop because `append_auto` is not a command. Autoplay is turned on in each copy,
// since `long_zone` leaves it off.
void BM_AppendAuto(benchmark::State& state) {
    Zone start = long_zone();
    const std::vector<std::int64_t> picks = {20'001, 20'002, 20'003, 20'004, 20'005,
                                             20'006, 20'007, 20'008, 20'009, 20'010};
    for (auto _ : state) {
        state.PauseTiming();
        Zone zone = start;
        zone.autoplay = true;
        state.ResumeTiming();
        Effects effects = zone.append_auto(picks);
        Zone snapshot = zone;
        benchmark::DoNotOptimize(effects);
        benchmark::DoNotOptimize(snapshot);
    }
}
// One zone takes the same report again and again, so there is no untimed copy here; the snapshot
// is still part of the time.
void BM_PlayerStateReport(benchmark::State& state) {
    Zone zone = long_zone();
    for (auto _ : state) {
        Effects effects =
            zone.player_state(model::PlayState::playing, std::nullopt, 1000, 50.0, std::nullopt);
        Zone snapshot = zone;
        benchmark::DoNotOptimize(effects);
        benchmark::DoNotOptimize(snapshot);
    }
}

BENCHMARK(BM_Next)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveFirstToLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveHundred)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddToQueueNext)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShuffleOn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayTracksReplacingTheQueue)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendAuto)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerStateReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillet::zones
