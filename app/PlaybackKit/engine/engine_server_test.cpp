// The engine playing the real quillet-server's streams on the fake device: what the device
// played equals the reference decoders' output of the stored files, whole and after a seek.
#include <thread>

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/engine/engine_fixture.hpp"
#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"

namespace quillet::playback {
namespace {

namespace fs = std::filesystem;
namespace ev = player_events;
using formats::testing::quote;
using formats::testing::run;
using testing::EngineHarness;

// GoogleTest takes ownership of the environment and sets it up before the first test; the variable
// exists only to register it during static initialization.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new testing::QtApplication);

// One stored file: the tone it is made from, and the codec, which both picks the encoder in
// SetUpTestSuite() and goes into the track given to the engine.
struct Served {
    std::string file;
    std::string codec;
    testing::Tone tone;
};

// The test parameter is an index into this table, so a new row is encoded, served and tested
// without further changes. The part of each file name before the dot becomes a test name and must
// be unique.
const Served kServed[] = {
    {"flac16.flac", "flac", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 2}},
    {"flac24.flac", "flac", {.rate = 96000, .bits = 24, .channels = 2, .seconds = 1.5}},
    {"alac24.m4a", "alac", {.rate = 48000, .bits = 24, .channels = 2, .seconds = 1.5}},
    {"wav24.wav", "wav", {.rate = 44100, .bits = 24, .channels = 2, .seconds = 1.5}},
};

class EngineServerTest : public ::testing::TestWithParam<int> {
  protected:
    // GoogleTest treats the TEST_P tests and the TEST_F test as two suites, so this runs once for
    // each of them, with a new directory and server each time.
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        const fs::path music = *dir / "music";
        fs::create_directories(music);
        for (const Served& served : kServed) {
            // The source WAVs lie beside the music folder, not in it, so the server's library
            // holds just the files of kServed and the count awaited below is exact.
            const fs::path wav = *dir / (served.file + ".wav");
            testing::make_source_wav(wav, served.tone);
            const std::string out = quote((music / served.file).string());
            if (served.codec == "flac")
                run("flac -s -f -T TITLE=Song --padding=5000 -o " + out + " " +
                    quote(wav.string()));
            else if (served.codec == "alac")
                run("ffmpeg -v error -y -i " + quote(wav.string()) + " -c:a alac " + out);
            else
                fs::copy_file(wav, music / served.file);
        }
        server = new api::testing::ServerProcess(
            {.env = {{"QUILLET_BONJOUR", "0"}}, .music = {music}, .data_dir = *dir / "data"});
        if (!server->wait_listening()) throw std::runtime_error("no server: " + server->errors());
        // Listening does not mean that the scan is over. track() needs the row of each file, so
        // the suite waits until all of them are in the database.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (trackCount() < static_cast<int>(std::size(kServed))) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no scan");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static void TearDownTestSuite() {
        // The server goes before the directory that holds its music and its database.
        delete server;
        delete dir;
    }
    // Reads the server's own database while the server may be writing to it; the timeout lets
    // sqlite3 wait up to 5 seconds for a lock. The result is the tool's text output, line end
    // included.
    static std::string sql(const std::string& statement) {
        return run("sqlite3 -cmd '.timeout 5000' " +
                   quote((*dir / "data" / "library.db").string()) + " " + quote(statement));
    }
    static int trackCount() {
        try {
            return std::stoi(sql("SELECT count(*) FROM tracks"));
        } catch (const std::exception&) {
            // A failed query or output that is not a number counts as no tracks yet, so the wait
            // in SetUpTestSuite() tries again until its deadline.
            return 0;
        }
    }
    static PlayableTrack track(const Served& served) {
        std::string id = sql("SELECT id FROM tracks WHERE file_name = '" + served.file + "'");
        // The id also becomes the end of the stream's URL, where a line end must not appear.
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        auto t = testing::fileTrack(std::stoll(id), server->base_url() + "/api/stream/" + id,
                                    served.codec, served.tone.rate, served.tone.bits, 2,
                                    static_cast<std::int64_t>(served.tone.seconds * 1000));
        t.location = "Test Server";
        return t;
    }
    // Decodes the stored file itself, not the source WAV, at the bit depth the track is announced
    // with.
    static std::vector<float> reference(const Served& served) {
        return testing::referenceFloats((*dir / "music" / served.file).string(), served.tone.bits);
    }

    static inline formats::testing::TempDir* dir = nullptr;
    static inline api::testing::ServerProcess* server = nullptr;
};

TEST_P(EngineServerTest, PlaysTheServedTrackSampleForSample) {
    const Served& served = kServed[GetParam()];
    const PlayableTrack t = track(served);
    EngineHarness h;
    h.engine->load(t, 0, true);
    // The end of the track is awaited first, so the capture below holds all of it.
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{t.id}); }));
    EXPECT_TRUE(h.eventsOf<ev::Error>().empty());
    EXPECT_EQ(testing::compareCapture(h.capturedFloats(), reference(served)), "");
    EXPECT_EQ(h.engine->underrunFrames(), 0);
    // The device has to run at the file's own rate, 96000 for flac24, for the samples to match one
    // by one.
    EXPECT_EQ(h.audio.streamFormat(h.deviceIds[0])->sampleRate, served.tone.rate);
}

TEST_P(EngineServerTest, SeekStartsAtTheExactFrame) {
    const Served& served = kServed[GetParam()];
    const PlayableTrack t = track(served);
    EngineHarness h;
    h.engine->load(t, 0, true);
    // Sought before the first step, so the clock has not moved yet and nothing from the start of
    // the track may appear in the capture.
    h.engine->seek(900);
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{t.id}); }));
    const auto all = reference(served);
    // Milliseconds to frames to interleaved samples: at 44.1 kHz, 900 * 44100 / 1000 = 39690
    // frames, or index 79380. The division leaves no remainder at any rate in kServed.
    const auto first = static_cast<std::size_t>(900 * served.tone.rate / 1000) * 2;
    const std::vector<float> expected(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
    EXPECT_EQ(testing::compareCapture(h.capturedFloats(), expected), "");
}

// A seek to the very end of a track or past it plays nothing more: the track ends, with no error
// (no request for bytes past the end of the file) and no position beyond its length.
TEST_P(EngineServerTest, SeekToOrPastTheEndEndsTheTrack) {
    const Served& served = kServed[GetParam()];
    const PlayableTrack t = track(served);
    // For the two-second flac16 these are 2000 and 7000 ms. Each target gets a new harness, so
    // events of the first run cannot satisfy the second.
    for (const std::int64_t to : {t.durationMs, t.durationMs + 5000}) {
        SCOPED_TRACE("seek to " + std::to_string(to) + " ms");
        EngineHarness h;
        h.engine->load(t, 0, true);
        h.engine->seek(to);
        ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{t.id}); }));
        const auto errors = h.eventsOf<ev::Error>();
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(errors.empty()) << errors.front().message;
        for (const auto& state : h.eventsOf<ev::State>())
            EXPECT_LE(state.positionMs, t.durationMs);
    }
}

// Takes no parameter, so GetParam() must not be used here. A track that cannot be fetched still
// has to end, after exactly one error.
TEST_F(EngineServerTest, UnknownTrackReportsTheHttpStatus) {
    EngineHarness h;
    auto t = track(kServed[0]);
    t.id = 999999;
    t.url = server->base_url() + "/api/stream/999999";
    h.engine->load(t, 0, true);
    // With no output running, a step sleeps at least 1 ms of real time, so the limit of 2000 steps
    // still leaves the request a few seconds.
    ASSERT_TRUE(h.runUntil([&] { return h.saw(ev::TrackEnded{999999}); }, 2000));
    const auto errors = h.eventsOf<ev::Error>();
    // Stops the test here if there is no error, as the next line reads the first one.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "HTTP 404");
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineServerTest,
                         ::testing::Range(0, static_cast<int>(std::size(kServed))),
                         [](const auto& param) {
                             // GoogleTest allows no dots in test names, so "flac16.flac" becomes
                             // "flac16". A file name without a dot would make erase() throw.
                             std::string name = kServed[param.param].file;
                             name.erase(name.find('.'));
                             return name;
                         });

}  // namespace
}  // namespace quillet::playback
