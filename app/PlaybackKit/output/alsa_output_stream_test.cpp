#include "app/PlaybackKit/output/alsa_output_stream.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/PlaybackKit/output/alsa_pcm.hpp"

namespace quillet::playback::alsa {
namespace {

using namespace std::chrono_literals;

struct Calls {
    std::atomic<int> count{0};
    std::atomic<std::size_t> frames{0};
};

void render(void* context, void* samples, std::size_t frames) {
    auto* calls = static_cast<Calls*>(context);
    auto* words = static_cast<float*>(samples);
    for (std::size_t i = 0; i < frames * 2; ++i)
        words[i] = 0.25f;
    calls->frames += frames;
    calls->count += 1;
}

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// ALSA's "null" device takes any configuration and swallows what is written, so the stream's
// whole path runs without a sound card: hardware parameters, the render thread, the conversion
// to the device layout, and a synchronous stop.
std::shared_ptr<snd_pcm_t> nullDevice() {
    auto pcm = openPlayback("null");
    if (!pcm) return nullptr;
    return std::shared_ptr<snd_pcm_t>(pcm->release(), PcmCloser{});
}

TEST(AlsaOutputStream, RendersPeriodsUntilStoppedAndNoneAfter) {
    const auto pcm = nullDevice();
    ASSERT_NE(pcm, nullptr);
    for (AlsaSampleLayout layout : {AlsaSampleLayout::s24Packed, AlsaSampleLayout::s32,
                                    AlsaSampleLayout::s16, AlsaSampleLayout::float32}) {
        Calls calls;
        auto stream = AlsaOutputStream::open(pcm, {384000, 2, false}, layout, &render, &calls);
        ASSERT_TRUE(stream.has_value());
        ASSERT_TRUE((*stream)->start().has_value());
        EXPECT_TRUE(waitFor([&] { return calls.count >= 20; }));
        (*stream)->stop();
        const int stopped = calls.count;
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(calls.count, stopped) << "no callback after stop returned";

        ASSERT_TRUE((*stream)->start().has_value()) << "a stopped stream starts again";
        EXPECT_TRUE(waitFor([&] { return calls.count > stopped; }));
        (*stream)->stop();
    }
}

TEST(AlsaOutputStream, ConfigurationTheDeviceRefusesFailsAtFormat) {
    const auto pcm = nullDevice();
    ASSERT_NE(pcm, nullptr);
    Calls calls;
    auto stream =
        AlsaOutputStream::open(pcm, {44100, 0, true}, AlsaSampleLayout::s32, &render, &calls);
    ASSERT_FALSE(stream.has_value());
    EXPECT_EQ(stream.error().step, "format");
    EXPECT_LT(stream.error().status, 0);
}

}  // namespace
}  // namespace quillet::playback::alsa
