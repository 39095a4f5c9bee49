// Render-callback cost at 384 kHz with the equaliser on, against the period it has to fill, and a
// ten-minute fake-clock run at that rate.
#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/PlaybackKit/output/eq_settings.hpp"
#include "app/PlaybackKit/output/fake_audio_system_fixture.hpp"
#include "app/PlaybackKit/output/output_engine.hpp"
#include "app/PlaybackKit/output/transport.hpp"

namespace quillet::playback {
namespace {

using testing::FakeAudioSystem;
using testing::FakeDevice;
using testing::ManualClock;

constexpr double kRate = 384000.0;

struct Rig {
    explicit Rig(std::size_t period) : system(clock, period) {
        FakeDevice d;
        d.uid = "dac";
        d.transportType = transport::kUSB;
        d.rates = {{44100, 768000}};
        system.add(d);
        engine.emplace(*AudioDevice::withUID(system, "dac"), 4.0, 192000.0);
        (void)engine->start(1, kRate, 2, false, false);
        engine->eq().set(EQSettings{true, 6, -4, 3}, kRate);
        engine->setProcessing(true);
        engine->setExpectsAudio(true);
    }

    ManualClock clock;
    FakeAudioSystem system;
    std::optional<OutputEngine> engine;
};

// Time of one render callback filling `frames` stereo frames; counters give the worst call and
// the period it must beat.
void BM_RenderCallback384kWithEqualiser(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    Rig rig(frames);
    std::vector<float> block(frames * 2, 0.25f);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = float(i % 977) / 977.0f - 0.5f;
    std::vector<float> out(frames * 2);
    std::vector<double> times;
    times.reserve(1 << 20);
    double worst = 0.0;
    for (auto _ : state) {
        rig.engine->write(1, block.data(), block.size());
        const auto start = std::chrono::steady_clock::now();
        rig.engine->render(out.data(), frames);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(out.data());
        worst = std::max(worst, seconds);
        if (times.size() < times.capacity()) times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    const double period = double(frames) / kRate;
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["p999_us"] = times[times.size() * 999 / 1000] * 1e6;
        state.counters["p999_share_of_period"] = times[times.size() * 999 / 1000] / period;
    }
    state.counters["period_us"] = period * 1e6;
    state.counters["worst_us"] = worst * 1e6;
    state.counters["worst_share_of_period"] = worst / period;
    state.counters["underruns"] = double(rig.engine->underruns());
}
BENCHMARK(BM_RenderCallback384kWithEqualiser)->Arg(256)->Arg(1024)->Arg(4096)->UseManualTime();

// Ten minutes of fake time at 384 kHz with the equaliser on: the feeder tops the ring up every
// 10 ms and the fake device renders 1024-frame periods as the clock advances.
void BM_TenMinuteFakeClockRun384k(benchmark::State& state) {
    using namespace std::chrono_literals;
    for (auto _ : state) {
        Rig rig(1024);
        std::vector<float> block(8192, 0.1f);
        for (auto elapsed = 0ms; elapsed < 10min; elapsed += 10ms) {
            auto& ring = rig.engine->ring();
            while (rig.engine->write(1, block.data(), std::min(block.size(), ring.space())) > 0) {
            }
            rig.clock.advance(10ms);
        }
        state.counters["underrun_frames"] = double(rig.engine->underruns());
        state.counters["rendered_frames"] = double(rig.engine->framesRendered());
    }
}
BENCHMARK(BM_TenMinuteFakeClockRun384k)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace quillet::playback
