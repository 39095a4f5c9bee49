// Every start of playback plays the music from its first frame without a gap of silence, however
// slowly the stream's first bytes come: through ALSA's default device (a file plugin over null,
// paced by the reader of its pipe) and through a private PulseAudio daemon (recorded from its null
// sink's monitor), what was played is the decoded source sample for sample, after a silence
// before it only.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/flac_frame_sync.hpp"
#include "app/PlaybackKit/decoding/http_fake_fixture.hpp"
#include "app/PlaybackKit/engine/alsa_engine_fixture.hpp"
#include "app/PlaybackKit/engine/alsa_sink_fixture.hpp"
#include "app/PlaybackKit/engine/busy_processors_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "core/log/log.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::playback {
namespace {

namespace fs = std::filesystem;
namespace ev = player_events;
using namespace std::chrono_literals;
using testing::AlsaEngine;
using testing::BusyProcessors;

// How long the server holds the rest of a stream back after its first bytes: many periods of the
// output, far less than the engine waits for a stream to fill its prefill.
constexpr auto kSlowStart = 150ms;
static_assert(kSlowStart < PlaybackEngine::kPrefillLimit);

// Bytes past the start of the first frame wanted that the server sends before it holds back: the
// decoder then has that frame and not much more.
constexpr std::size_t kFirstBytes = 32000;

// What a start does, from a stop: the first of them starts the engine's first output.
enum class Start {
    album,                // a track, and a second one following it gaplessly
    seek,                 // played a moment, then sought forward
    pauseAndPlay,         // played a moment, paused, played on
    loadPaused,           // loaded paused and played while its stream is held back
    pauseWhileBuffering,  // paused and played again while its stream is held back
};

const char* nameOf(Start start) {
    switch (start) {
        case Start::album:
            return "album";
        case Start::seek:
            return "seek";
        case Start::pauseAndPlay:
            return "pause and play on";
        case Start::loadPaused:
            return "loaded paused, then play";
        case Start::pauseWhileBuffering:
            return "paused while buffering, then play";
    }
    return "";
}

constexpr Start kStarts[] = {Start::album, Start::seek, Start::pauseAndPlay, Start::loadPaused,
                             Start::pauseWhileBuffering};
constexpr int kStartsInARow = 20;

// What one start should have played: optionally any part of `before` from its beginning (the
// music heard before a seek), then `audio` whole, paused once inside when `paused`.
struct Expected {
    std::string name;
    std::span<const float> before;
    std::vector<float> audio;
    bool paused = false;
};

bool silentFrame(std::span<const float> samples, std::size_t at) {
    return samples[at] == 0.0f && samples[at + 1] == 0.0f;
}

std::size_t silentFramesAt(std::span<const float> samples, std::size_t at) {
    std::size_t end = at;
    while (end + 1 < samples.size() && silentFrame(samples, end))
        end += 2;
    return (end - at) / 2;
}

// Checks `captured` (interleaved stereo) against the starts in order: silence may come before
// each, never inside the audio of one, but for the pause of a start that was paused on a sink that
// plays silence while nothing plays (`pauseIsSilence`: a sound server's, recorded from its
// monitor). Returns the faults found: each gap of silence inside a start's audio (the audio then
// goes on after it), or the first difference of another kind.
std::string checkStarts(std::span<const float> captured, const std::vector<Expected>& starts,
                        bool pauseIsSilence) {
    std::string faults;
    std::size_t at = 0;
    const auto skipSilence = [&] {
        const std::size_t frames = silentFramesAt(captured, at);
        at += 2 * frames;
        return frames;
    };
    const auto same = [&](std::span<const float> audio, std::size_t j) {
        return at + 1 < captured.size() && captured[at] == audio[j] &&
               captured[at + 1] == audio[j + 1];
    };
    // Follows `audio` from sample `j` for as long as the capture does, across gaps of silence
    // (each one a fault but the first `pauses`); returns where it stopped following.
    const auto follow = [&](std::span<const float> audio, std::size_t j, std::size_t limit,
                            const std::string& what, int pauses) {
        while (j < limit) {
            if (same(audio, j)) {
                at += 2;
                j += 2;
                continue;
            }
            const std::size_t from = at;
            const std::size_t gap = skipSilence();
            if (gap > 0 && same(audio, j)) {
                if (pauses-- > 0) continue;
                faults += fmt::format("{}: {} silent frames after {} frames (capture frame {}); ",
                                      what, gap, j / 2, from / 2);
                continue;
            }
            at = from;
            break;
        }
        return j;
    };
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const Expected& start = starts[i];
        const std::string name = fmt::format("start {} ({})", i + 1, start.name);
        skipSilence();
        const std::size_t heardBefore =
            follow(start.before, 0, start.before.size(), name + ", before the seek", 0);
        if (heardBefore > 0) skipSilence();
        std::size_t first = 0;  // the audio's own leading silence was skipped above
        while (first < start.audio.size() && silentFrame(start.audio, first))
            first += 2;
        const std::size_t played = follow(start.audio, first, start.audio.size(), name,
                                          pauseIsSilence && start.paused ? 1 : 0);
        if (played < start.audio.size()) {
            return faults + fmt::format("{}: after {} frames of its audio, {} (capture frame {})",
                                        name, played / 2,
                                        at + 1 < captured.size()
                                            ? fmt::format("captured {}, expected {}", captured[at],
                                                          start.audio[played])
                                            : std::string("the capture ends"),
                                        at / 2);
        }
    }
    skipSilence();
    if (at < captured.size())
        faults += fmt::format("sound after the last start at frame {}", at / 2);
    return faults;
}

// A FLAC track (44.1 kHz, 16-bit stereo) and what it decodes to.
struct AudioFile {
    std::int64_t durationMs = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<float> frames;  // interleaved, as the engine's float path writes them

    AudioFile(const fs::path& dir, const std::string& name, double seconds)
        : durationMs(static_cast<std::int64_t>(seconds * 1000)) {
        const fs::path wav = dir / (name + ".wav");
        const fs::path flac = dir / (name + ".flac");
        testing::make_source_wav(wav,
                                 {.rate = 44100, .bits = 16, .channels = 2, .seconds = seconds});
        formats::testing::run("flac -s -f -o " + formats::testing::quote(flac.string()) + " " +
                              formats::testing::quote(wav.string()));
        bytes = formats::testing::read_file(flac);
        frames = testing::referenceFloats(flac.string(), 16);
    }

    // The byte at which the frame holding `sample` begins.
    std::size_t frameOffset(std::int64_t sample) const {
        const auto info = FlacStreamInfo::from_header(std::span(bytes).first(42));
        std::size_t at = 42;
        std::size_t found = at;
        while (auto frame = find_flac_frame(std::span(bytes).subspan(at), *info)) {
            if (frame->sample > sample) break;
            found = at + frame->offset;
            at = found + 1;
        }
        return found;
    }
};

// Serves a source at "/start", holding each stream back for `hold` after the bytes that decode a
// given frame (the first one wanted, unless told otherwise), and at "/next", for the tracks that
// follow gaplessly, after holding the whole stream back for `nextHold` (none by default: their
// streams come long before they are needed).
class SlowServer {
  public:
    explicit SlowServer(const AudioFile& source, std::chrono::milliseconds hold = kSlowStart,
                        std::chrono::milliseconds nextHold = 0ms)
        : source_(source),
          hold_(hold),
          nextHold_(nextHold),
          http_([this](const testing::FakeRequest& request, int) {
              auto reply = testing::ranged_reply(request, source_.bytes);
              const std::size_t first = request.range ? std::stoull(request.range->substr(6)) : 0;
              const std::size_t holdAt = holdFrom_.load();
              if (request.target == "/start" && holdAt > first) {
                  reply.pause_after = holdAt - first;
                  reply.pause_for = hold_;
              } else if (request.target == "/next" && nextHold_ > 0ms) {
                  reply.pause_after = 0;
                  reply.pause_for = nextHold_;
              }
              return reply;
          }) {}

    // The next streams are held back right after the bytes that decode the frame of `sample`.
    void holdAfter(std::int64_t sample) { holdFrom_ = source_.frameOffset(sample) + kFirstBytes; }

    PlayableTrack track(std::int64_t id, bool following = false) const {
        return testing::fileTrack(id, http_.url(following ? "/next" : "/start"), "flac", 44100, 16,
                                  2, source_.durationMs);
    }

  private:
    const AudioFile& source_;
    std::chrono::milliseconds hold_;
    std::chrono::milliseconds nextHold_;
    std::atomic<std::size_t> holdFrom_{0};
    testing::FakeHttpServer http_;
};

// Twenty starts in a row, each from a stop (the first one on a new engine): what each should
// have played.
std::vector<Expected> playStarts(AlsaEngine& h, SlowServer& server, const AudioFile& source) {
    std::vector<Expected> expected;
    const auto heard = [&](std::int64_t frames) {
        return h.waitFor(
            [&] {
                const auto out = h.engine->output();
                return out && out->framesHeard() >= frames;
            },
            10s);
    };
    const auto opened = [&] {
        return h.waitFor([&] { return h.engine->output() != nullptr; }, 10s);
    };
    // A start is over at the first end of a track after its last command.
    std::size_t ends = 0;
    const auto countEnds = [&] { ends = h.eventsOf<ev::TrackEnded>().size(); };
    const auto ended = [&] {
        return h.waitFor([&] { return h.eventsOf<ev::TrackEnded>().size() > ends; }, 10s);
    };
    const std::int64_t length = static_cast<std::int64_t>(source.frames.size()) / 2;
    std::int64_t id = 0;
    for (int i = 0; i < kStartsInARow; ++i) {
        const Start start = kStarts[i % std::size(kStarts)];
        SCOPED_TRACE(fmt::format("start {} ({})", i + 1, nameOf(start)));
        server.holdAfter(0);
        Expected what{nameOf(start), {}, source.frames};
        switch (start) {
            case Start::album:
                countEnds();
                h.engine->load(server.track(++id), 0, true);
                h.engine->preload(server.track(++id, true));
                what.audio.insert(what.audio.end(), source.frames.begin(), source.frames.end());
                break;
            case Start::seek: {
                h.engine->load(server.track(++id), 0, true);
                EXPECT_TRUE(heard(length / 10));
                const std::int64_t targetMs = source.durationMs * 6 / 10;
                const std::int64_t target = targetMs * 44100 / 1000;
                server.holdAfter(target);
                countEnds();
                h.engine->seek(targetMs);
                what.before = source.frames;
                what.audio.assign(source.frames.begin() + target * 2, source.frames.end());
                break;
            }
            case Start::pauseAndPlay:
                what.paused = true;
                h.engine->load(server.track(++id), 0, true);
                EXPECT_TRUE(heard(length / 4));
                h.engine->pause();
                h.engine->waitIdle();
                std::this_thread::sleep_for(50ms);
                countEnds();
                h.engine->play();
                break;
            case Start::loadPaused:
                h.engine->load(server.track(++id), 0, false);
                EXPECT_TRUE(opened());
                countEnds();
                h.engine->play();
                break;
            case Start::pauseWhileBuffering:
                h.engine->load(server.track(++id), 0, true);
                EXPECT_TRUE(opened());
                h.engine->pause();
                h.engine->waitIdle();
                countEnds();
                h.engine->play();
                break;
        }
        EXPECT_TRUE(ended()) << h.stateTrail();
        EXPECT_TRUE(h.eventsOf<ev::Error>().empty()) << h.stateTrail();
        h.engine->stop();
        h.engine->waitIdle();
        expected.push_back(std::move(what));
        if (::testing::Test::HasFailure()) break;  // the rest would only wait
    }
    return expected;
}

class EngineStartTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        // Long enough that a start's prefill is only part of the track.
        longer = new AudioFile(dir->path(), "longer", 1.5);
        // Short enough that twenty starts in real time stay a test of seconds.
        shorter = new AudioFile(dir->path(), "shorter", 0.5);
    }
    static void TearDownTestSuite() {
        delete shorter;
        delete longer;
        delete dir;
    }
    fs::path sinkDir(const std::string& name) { return *dir / (name + std::to_string(++sinks)); }

    // The starts of `source` on a new engine through the default device, with every processor
    // busy meanwhile when `busy`.
    static std::vector<Expected> playStartsOf(const AudioFile& source, bool busy) {
        SlowServer server(source);
        std::optional<BusyProcessors> load;
        if (busy) load.emplace();
        AlsaEngine h;
        return playStarts(h, server, source);
    }

    void playThroughAlsa(bool busy) {
        testing::AlsaSink sink(sinkDir("alsa"), std::nullopt, std::nullopt, 16);
        const auto expected = playStartsOf(*longer, busy);
        EXPECT_EQ(checkStarts(sink.captured(), expected, false), "");
    }

    void playThroughPulseAudio(bool busy) {
        testing::PulseAudioSink pulse(sinkDir("pulse"));
        ASSERT_EQ(pulse.failure(), "");
        ASSERT_TRUE(pulse.startRecording());
        const auto expected = playStartsOf(*shorter, busy);
        EXPECT_EQ(checkStarts(pulse.stopRecording(), expected, true), "");
    }

    static inline formats::testing::TempDir* dir = nullptr;
    static inline AudioFile* longer = nullptr;
    static inline AudioFile* shorter = nullptr;
    int sinks = 0;
};

// Through a default that takes any rate and format, as a sound server's does, paced at a few
// times real time: what it played is read back from its pipe, where nothing comes while nothing
// is written.
TEST_F(EngineStartTest, StartsThroughAlsa) {
    playThroughAlsa(false);
}

TEST_F(EngineStartTest, StartsThroughAlsaWhileEveryProcessorIsBusy) {
    playThroughAlsa(true);
}

// Through a real sound server, in real time: what its null sink played, recorded from its monitor,
// where a pause is heard as silence.
TEST_F(EngineStartTest, StartsThroughPulseAudio) {
    playThroughPulseAudio(false);
}

TEST_F(EngineStartTest, StartsThroughPulseAudioWhileEveryProcessorIsBusy) {
    playThroughPulseAudio(true);
}

// While the output waits for its prefill, the device is not started on silence: a device that
// keeps what it is given, as a sound card does, plays the music from its very first frame with
// nothing before it, although the stream's first bytes came slowly.
TEST_F(EngineStartTest, DeviceStartsWithTheMusic) {
    SlowServer server(*longer, 500ms);
    testing::AlsaDelaySink sink(sinkDir("delay"), std::nullopt, true, 4);
    {
        AlsaEngine h;
        server.holdAfter(0);
        h.engine->load(server.track(1), 0, true);
        ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }, 20s)) << h.stateTrail();
        h.engine->stop();
        h.engine->waitIdle();
    }
    const auto played = sink.played();
    const auto& music = longer->frames;
    ASSERT_GE(played.size(), music.size());
    const auto differ = std::mismatch(music.begin(), music.end(), played.begin());
    EXPECT_TRUE(differ.first == music.end())
        << "frame " << (differ.first - music.begin()) / 2 << " played " << *differ.second
        << ", expected " << *differ.first;
}

// A first track shorter than the prefill is not all the music there is to wait for when another
// follows it: the start waits for the next one's too, whose stream comes slower still, and the
// change of track has no gap.
TEST_F(EngineStartTest, ShortTrackStartsWithTheNextOneQueued) {
    SlowServer server(*shorter, kSlowStart, 3 * kSlowStart);
    testing::AlsaSink sink(sinkDir("alsa"), std::nullopt, std::nullopt, 16);
    {
        AlsaEngine h;
        server.holdAfter(0);
        h.engine->load(server.track(1), 0, true);
        h.engine->preload(server.track(2, true));
        ASSERT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{2}); }, 20s)) << h.stateTrail();
        h.engine->stop();
        h.engine->waitIdle();
    }
    Expected both{"two tracks", {}, shorter->frames};
    both.audio.insert(both.audio.end(), shorter->frames.begin(), shorter->frames.end());
    EXPECT_EQ(checkStarts(sink.captured(), {both}, false), "");
}

// The runs of silence between the first and the last sound of interleaved stereo `samples`, in
// frames.
std::vector<std::size_t> gapsIn(const std::vector<float>& samples) {
    std::vector<std::size_t> gaps;
    std::size_t at = 2 * silentFramesAt(samples, 0);
    while (at < samples.size()) {
        if (!silentFrame(samples, at)) {
            at += 2;
            continue;
        }
        const std::size_t frames = silentFramesAt(samples, at);
        at += 2 * frames;
        if (at < samples.size()) gaps.push_back(frames);
    }
    return gaps;
}

// A stream that falls behind once the music plays still leaves a gap, as nothing can be played
// before it came; it is logged at WARN with its length in frames and milliseconds, which is the
// gap heard.
TEST_F(EngineStartTest, UnderrunIsLoggedWithItsLength) {
    auto lines = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    log::get("playback")->sinks().push_back(lines);
    std::vector<float> captured;
    {
        SlowServer server(*longer, 1s);
        testing::AlsaSink sink(sinkDir("alsa"), std::nullopt, std::nullopt, 16);
        {
            AlsaEngine h;
            server.holdAfter(44100 * 12 / 10);  // past the prefill: the music plays by then
            h.engine->load(server.track(1), 0, true);
            EXPECT_TRUE(h.waitFor([&] { return h.saw(ev::TrackEnded{1}); }, 20s)) << h.stateTrail();
            h.engine->stop();
            h.engine->waitIdle();
        }
        captured = sink.captured();
    }
    log::get("playback")->sinks().pop_back();
    std::vector<std::string> underruns;
    for (const auto& line : lines->last_raw()) {
        const std::string text(line.payload.data(), line.payload.size());
        if (line.level == spdlog::level::warn && text.starts_with("output underrun"))
            underruns.push_back(text);
    }
    const auto gaps = gapsIn(captured);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(underruns, std::vector<std::string>{
                             fmt::format("output underrun: {} frames ({} ms) of silence in track 1",
                                         gaps[0], gaps[0] * 1000 / 44100)});
}

}  // namespace
}  // namespace quillet::playback
