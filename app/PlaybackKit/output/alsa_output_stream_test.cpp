#include "app/PlaybackKit/output/alsa_output_stream.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

bool render(void* context, void* samples, std::size_t frames) {
    auto* calls = static_cast<Calls*>(context);
    auto* words = static_cast<float*>(samples);
    for (std::size_t i = 0; i < frames * 2; ++i)
        words[i] = 0.25f;
    calls->frames += frames;
    calls->count += 1;
    return true;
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

// ALSA's `file` plugin over `null`, writing into a pipe that this sink reads until it hangs up,
// as a sound server that goes away. The plugin keeps up to a buffer of written frames and writes
// them into the pipe later, on a drop or a close too: so it writes from whichever thread calls
// ALSA then, not only from the stream's own.
class PipeSink {
  public:
    PipeSink() {
        char pattern[] = "/tmp/quillet-pipe-sink-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        dir_ = pattern;
        const auto fifo = dir_ / "capture.fifo";
        const auto config = dir_ / "asound.conf";
        if (::mkfifo(fifo.c_str(), 0600) != 0) return;
        std::ofstream(config) << "pcm.capture { type file; slave.pcm \"sink\"; file \""
                              << fifo.string() << "\"; format \"raw\" }\n"
                              << "pcm.sink { type null }\n";
        ::setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
        // Open before the plugin opens its end, which would wait for a reader.
        fd_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ >= 0) reader_ = std::thread([this] { drain(); });
    }
    ~PipeSink() {
        hangUp();
        ::unsetenv("ALSA_CONFIG_PATH");
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    bool ready() const { return fd_ >= 0; }
    void hangUp() {
        stopping_ = true;
        if (reader_.joinable()) reader_.join();
    }

  private:
    void drain() {
        char buffer[16384];
        while (!stopping_) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 5) > 0 && ::read(fd_, buffer, sizeof buffer) < 0) break;
        }
        ::close(fd_);
    }

    std::filesystem::path dir_;
    int fd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

// The reader goes away while the stream plays or stands paused: the calls that follow fail or
// report the failure, and none of them ends the process with SIGPIPE.
TEST(AlsaOutputStream, ASinkThatHangsUpNeverEndsTheProcess) {
    struct Case {
        const char* name;
        bool hangUpWhilePlaying;
        std::function<void(AlsaOutputStream&)> after;
    };
    const Case cases[] = {
        {"stopped while paused", false, [](AlsaOutputStream& s) { s.stop(); }},
        {"resumed, then stopped", false,
         [](AlsaOutputStream& s) {
             ASSERT_TRUE(s.resume().has_value());
             EXPECT_TRUE(waitFor([&] { return s.failure().has_value(); }));
             s.stop();
         }},
        {"started anew", false, [](AlsaOutputStream& s) { (void)s.start(); }},
        {"closed while paused", false, [](AlsaOutputStream&) {}},
        {"paused, then stopped", true, [](AlsaOutputStream& s) { s.stop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipeSink sink;
        ASSERT_TRUE(sink.ready());
        auto pcm = openPlayback("capture");
        ASSERT_TRUE(pcm.has_value());
        Calls calls;
        auto stream =
            AlsaOutputStream::open(std::shared_ptr<snd_pcm_t>(pcm->release(), PcmCloser{}),
                                   {48000, 2, false}, AlsaSampleLayout::float32, &render, &calls);
        ASSERT_TRUE(stream.has_value());
        ASSERT_TRUE((*stream)->start().has_value());
        ASSERT_TRUE(waitFor([&] { return calls.count >= 20; }));
        if (c.hangUpWhilePlaying) sink.hangUp();
        (*stream)->pause();
        sink.hangUp();
        c.after(**stream);
        stream->reset();
    }
}

}  // namespace
}  // namespace quillet::playback::alsa
