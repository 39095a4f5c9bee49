// Decoding and resampling speed as multiples of real time ("realtime" counter: seconds of audio
// per second of work). Fixtures are made once with sox, flac and ffmpeg.
#include <benchmark/benchmark.h>

#include <numbers>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/hq_resampler.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::playback {
namespace {

using formats::testing::quote;
using formats::testing::run;

// The decoding benchmarks pass this same length to set_realtime; a fixture of another length would
// make their counter wrong.
constexpr double kSeconds = 20;

// The constructor writes each WAV, encodes it and keeps only the encoded bytes in memory, so the
// timed loops read nothing from disk.
struct Fixtures {
    formats::testing::TempDir dir;
    testing::Bytes flac_192;
    testing::Bytes alac_24;

    Fixtures() {
        const auto hi_res = dir / "hires.wav";
        testing::make_source_wav(hi_res,
                                 {.rate = 192000, .bits = 24, .channels = 2, .seconds = kSeconds});
        run("flac -s -f -o " + quote((dir / "hires.flac").string()) + " " + quote(hi_res.string()));
        flac_192 = formats::testing::read_file(dir / "hires.flac");
        const auto cd = dir / "studio.wav";
        testing::make_source_wav(cd,
                                 {.rate = 96000, .bits = 24, .channels = 2, .seconds = kSeconds});
        // With faststart the sample tables come ahead of the audio data, so a decoder fed from
        // front to back knows the layout before the first audio bytes arrive.
        run("ffmpeg -v error -y -i " + quote(cd.string()) + " -c:a alac -movflags +faststart " +
            quote((dir / "studio.m4a").string()));
        alac_24 = formats::testing::read_file(dir / "studio.m4a");
    }
};

// Built on the first call and shared after that. The benchmarks call it before their timed loop,
// so making the files is not measured, and a run of the resampler benchmark alone makes none.
const Fixtures& fixtures() {
    static const Fixtures made;
    return made;
}

// kIsRate divides the total by the measured time: 10 iterations over 20 s of audio that take 2 s
// give 200 / 2 = 100 times real time.
void set_realtime(benchmark::State& state, double audio_seconds) {
    state.counters["realtime"] = benchmark::Counter(
        audio_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Feeds a stream in 64 KiB blocks, as the byte stream delivers them; optionally resamples.
std::size_t decode(std::string_view codec, const testing::Bytes& bytes,
                   std::optional<double> resample_to) {
    auto decoder = make_stream_decoder(codec).value();
    std::optional<HqResampler> resampler;
    std::size_t produced = 0;
    auto take = [&](DecodeResult result) {
        // An error and a result that holds no chunk both add nothing to the count.
        if (!result || !*result) return;
        const PcmChunk& chunk = **result;
        if (!resample_to) {
            produced += chunk.samples.size();
            return;
        }
        // Made at the first chunk because the source rate and the channel count come from the
        // stream itself; later chunks go through the same resampler, which keeps the signal
        // continuous across them.
        if (!resampler) {
            resampler.emplace(
                HqResampler::create(*decoder->sample_rate(), *resample_to, chunk.channels).value());
        }
        produced += resampler->process(chunk.float_samples(decoder->bits_per_sample())).size();
    };
    constexpr std::size_t kBlock = 65536;
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        take(decoder->feed(std::span(bytes).subspan(at, std::min(kBlock, bytes.size() - at))));
    }
    // Audio that the decoder still holds back after the last block comes out here and counts as
    // well.
    take(decoder->finish());
    return produced;
}

void BM_Flac24_192k(benchmark::State& state) {
    const auto& bytes = fixtures().flac_192;
    for (auto _ : state)
        benchmark::DoNotOptimize(decode("flac", bytes, std::nullopt));
    set_realtime(state, kSeconds);
}
BENCHMARK(BM_Flac24_192k)->Unit(benchmark::kMillisecond);

void BM_Flac24_192k_ResampledTo48k(benchmark::State& state) {
    const auto& bytes = fixtures().flac_192;
    for (auto _ : state)
        benchmark::DoNotOptimize(decode("flac", bytes, 48000.0));
    set_realtime(state, kSeconds);
}
BENCHMARK(BM_Flac24_192k_ResampledTo48k)->Unit(benchmark::kMillisecond);

void BM_Alac24_96k(benchmark::State& state) {
    const auto& bytes = fixtures().alac_24;
    for (auto _ : state)
        benchmark::DoNotOptimize(decode("alac", bytes, std::nullopt));
    set_realtime(state, kSeconds);
}
BENCHMARK(BM_Alac24_96k)->Unit(benchmark::kMillisecond);

void BM_Resample44kTo48kVhq(benchmark::State& state) {
    // 441000 frames are 10 s at 44.1 kHz, the length given to set_realtime below.
    constexpr std::size_t kFrames = 44100 * 10;
    std::vector<float> input(kFrames * 2);
    for (std::size_t i = 0; i < kFrames; ++i) {
        // Interleaved stereo with the same 1 kHz sine in both channels: frame i fills slots 2i and
        // 2i + 1.
        input[2 * i] = input[2 * i + 1] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(i) / 44100));
    }
    for (auto _ : state) {
        // A new resampler for each pass, so no filter state carries over from the pass before; its
        // creation is part of the measured time.
        auto resampler = HqResampler::create(44100, 48000, 2).value();
        std::size_t produced = 0;
        // Steps count floats, not frames: 8192 floats are 4096 stereo frames, and the even step
        // never splits a frame. The 882000 floats make 107 full blocks and a last one of 5456.
        for (std::size_t at = 0; at < input.size(); at += 8192) {
            produced += resampler
                            .process(std::span(input).subspan(
                                at, std::min<std::size_t>(8192, input.size() - at)))
                            .size();
        }
        benchmark::DoNotOptimize(produced);
    }
    set_realtime(state, 10);
}
BENCHMARK(BM_Resample44kTo48kVhq)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillet::playback
