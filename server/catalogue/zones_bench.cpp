// Saving a zone with a 10,000-entry queue: the row alone (a transport change) and the row with
// its queue (a queue change), into a real catalogue file.
#include <benchmark/benchmark.h>

#include <stdexcept>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

constexpr std::int64_t queue_length = 10'000;

// Track ids run from 1 to 10,000 and original positions from 0 to 9,999; the current index is
// 5,000.
StoredZone long_zone() {
    StoredZone zone;
    zone.id = "bench";
    zone.name = "Bench";
    zone.player_id = "bench";
    zone.current_index = queue_length / 2;
    for (std::int64_t i = 0; i < queue_length; ++i)
        zone.queue.push_back({i + 1, i});
    return zone;
}

void save(benchmark::State& state, bool with_queue) {
    testing::TempFolder folder;
    auto library = testing::open_library(folder.path() / "data");
    StoredZone zone = long_zone();
    // Saved once with its queue before timing starts, so the timed saves update an existing row
    // and the row-only case has a full queue stored beside it.
    if (!library->save_zone(zone, true)) throw std::runtime_error("first save failed");
    for (auto _ : state) {
        // A new position makes the row differ from the stored one at each save.
        ++zone.position_ms;
        if (auto saved = library->save_zone(zone, with_queue); !saved) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError(saved.error().message.c_str());
            break;
        }
    }
}

void BM_SaveZoneRow(benchmark::State& state) {
    save(state, false);
}
void BM_SaveZoneWithQueue(benchmark::State& state) {
    save(state, true);
}

// One zone is stored up front; the timed part reads its row and 10,000 queue entries.
void BM_LoadZones(benchmark::State& state) {
    testing::TempFolder folder;
    auto library = testing::open_library(folder.path() / "data");
    if (!library->save_zone(long_zone(), true)) throw std::runtime_error("save failed");
    for (auto _ : state) {
        auto zones = library->load_zones();
        // Keeps the otherwise unused result from being optimised away.
        benchmark::DoNotOptimize(zones);
    }
}

BENCHMARK(BM_SaveZoneRow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveZoneWithQueue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadZones)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet::catalogue
