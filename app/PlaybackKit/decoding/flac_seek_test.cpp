// Starting a FLAC stream in the middle, over HTTP with byte ranges, checked against flac's own
// decoding of the whole file.
#include "app/PlaybackKit/decoding/flac_seek.hpp"

#include <gtest/gtest.h>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/http_fake_fixture.hpp"
#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::playback {
namespace {

namespace fs = std::filesystem;
using formats::testing::quote;
using formats::testing::read_file;
using formats::testing::run;
using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::ranged_reply;

// The audio files and the reference decode are built once for the whole suite, because encoding is
// slow next to the seeks. Each call of play_from starts its own server, so the requests a test
// sees belong to one seek.
class FlacSeek : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        // Silence, then noise: a linear byte estimate overshoots in the silent part.
        const fs::path quiet = *dir / "quiet.wav";
        const fs::path noise = *dir / "noise.wav";
        const fs::path source = *dir / "source.wav";
        run("sox -n -r 44100 -b 16 -c 2 " + quote(quiet.string()) + " trim 0 8");
        // Same rate and channel count as the silence, which sox needs to join the two files end to
        // end.
        testing::make_source_wav(noise, {.rate = 44100, .bits = 16, .channels = 2, .seconds = 12});
        run("sox " + quote(quiet.string()) + " " + quote(noise.string()) + " " +
            quote(source.string()));
        // As the server serves FLAC: "fLaC" and STREAMINFO alone.
        const fs::path stated = *dir / "stated.flac";
        // Writing to a named file lets the encoder go back and fill in the total sample count.
        run("flac -s -f -o " + quote(stated.string()) + " " + quote(source.string()));
        // Without padding the audio starts at byte 42: 4 bytes of "fLaC", a 4-byte block header
        // and 34 bytes of STREAMINFO. The tests rely on this when they expect "bytes=0-41".
        run("metaflac --remove-all --dont-use-padding " + quote(stated.string()));
        // Encoded to a pipe, the encoder cannot go back to state the total.
        const fs::path unstated = *dir / "unstated.flac";
        // Raw PCM has no header, so the sample format has to be spelled out for the encoder.
        run("(sox " + quote(source.string()) +
            " -t raw - | flac -s --force-raw-format "
            "--endian=little --sign=signed --channels=2 --bps=16 --sample-rate=44100 -c - > " +
            quote(unstated.string()) + ")");
        run("metaflac --remove-all --dont-use-padding " + quote(unstated.string()));
        // Interleaved stereo. Both FLAC files hold the same audio losslessly, so this one decode
        // is the reference for either.
        reference = new std::vector<std::int32_t>(testing::reference_samples(stated, 16));
    }
    static void TearDownTestSuite() {
        delete reference;
        delete dir;
    }

    struct Result {
        std::vector<std::int32_t> samples;
        std::string error;
        std::vector<FakeRequest> requests;
    };

    // Seeks to `target` in `file` served over HTTP and decodes from there to the end.
    Result play_from(const std::string& file, std::int64_t target) {
        // Declared before the server, whose threads read it by reference, so it outlives them.
        const auto bytes = read_file(*dir / file);
        FakeHttpServer server([&](const FakeRequest& r, int) { return ranged_reply(r, bytes); });
        const std::string url = server.url();
        // Opens a new stream on each call, so every range the seek tries goes out separately.
        const StreamOpener open = [&](std::int64_t start, std::optional<std::int64_t> end,
                                      std::size_t limit) {
            return std::make_shared<ByteStream>(network, url, start, end, limit);
        };
        Result result;
        auto start = seek_flac(open, target, [] { return true; });
        // The error can be either of two types; the describe overloads turn both into text. The
        // requests stay empty on this path.
        if (!start) {
            result.error = std::visit([](const auto& e) { return describe(e); }, start.error());
            return result;
        }
        EXPECT_EQ(start->first_sample, target);
        // Taken here for the return just below, and again at the end, once the body has been read.
        result.requests = server.requests();
        if (!start->stream) return result;
        auto decoder = make_stream_decoder("flac");
        std::vector<std::uint8_t> stream_bytes;
        // These blocks were already taken off the stream during the seek, so they must come before
        // what it still yields.
        for (const auto& block : start->pending) {
            stream_bytes.insert(stream_bytes.end(), block.begin(), block.end());
        }
        // A result that tests false and an empty block both end the loop. A body that broke off
        // early would show as missing samples in the comparison.
        while (auto block = start->stream->next()) {
            if (!*block) break;
            stream_bytes.insert(stream_bytes.end(), (*block)->begin(), (*block)->end());
        }
        auto decoded = testing::decode_in_blocks(**decoder, stream_bytes, 65536);
        result.error = decoded.error;
        // The skip counts frames and the samples are interleaved stereo, so a skip of 17 drops 34
        // values. The minimum keeps the iterator in range when less was decoded.
        const auto drop = std::min<std::size_t>(decoded.samples.size(),
                                                static_cast<std::size_t>(start->skip) * 2);
        result.samples.assign(decoded.samples.begin() + static_cast<std::ptrdiff_t>(drop),
                              decoded.samples.end());
        result.requests = server.requests();
        return result;
    }

    static std::string describe(const StreamError& e) { return e.text(); }
    static std::string describe(const DecoderError& e) { return e.text; }

    // The target may be at most the total, where the tail is empty; beyond that the iterator would
    // pass the end.
    static std::vector<std::int32_t> tail_from(std::int64_t target) {
        return {reference->begin() + target * 2, reference->end()};
    }

    NetworkThread network;
    static inline formats::testing::TempDir* dir = nullptr;
    static inline std::vector<std::int32_t>* reference = nullptr;
};

TEST_F(FlacSeek, StartsAtTheTargetSampleWithRangeRequests) {
    // The very start, then frame 396917 one second into the noise, then frame 837905 in the last
    // second.
    for (const std::int64_t target :
         {std::int64_t{1}, std::int64_t{44100} * 9 + 17, std::int64_t{44100} * 19 + 5}) {
        const auto result = play_from("stated.flac", target);
        ASSERT_EQ(result.error, "");
        EXPECT_TRUE(result.samples == tail_from(target)) << "target " << target;
        // One request for the header and at least one for the audio.
        ASSERT_GE(result.requests.size(), 2u);
        EXPECT_EQ(result.requests[0].range, "bytes=0-41");
        for (std::size_t i = 1; i < result.requests.size(); ++i) {
            ASSERT_TRUE(result.requests[i].range);
            EXPECT_TRUE(result.requests[i].range->starts_with("bytes="));
            // Playback continues on the stream the seek returns, so the range must not stop short
            // of the file's end.
            EXPECT_TRUE(result.requests[i].range->ends_with("-")) << "open-ended data request";
        }
    }
}

TEST_F(FlacSeek, BacksOffWhenTheFrameFoundLiesAfterTheTarget) {
    // 40 % of the samples lie in the silent part, but far less than 40 % of the bytes.
    const std::int64_t target = 44100 * 8 - 300;
    const auto result = play_from("stated.flac", target);
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.samples == tail_from(target));
    // The header, the first try and at least one step back.
    EXPECT_GE(result.requests.size(), 3u) << "the first search window overshot";
    // Skips the six characters of "bytes=", and the number ends at the dash: "bytes=5000-" gives
    // 5000.
    auto start_of = [](const FakeRequest& r) { return std::stoll(r.range->substr(6)); };
    // Request 1 is the first try, so comparison starts at 2. Each retry must begin strictly
    // earlier, yet not before byte 42, where the first audio frame lies.
    for (std::size_t i = 2; i < result.requests.size(); ++i) {
        EXPECT_LT(start_of(result.requests[i]), start_of(result.requests[i - 1]));
        EXPECT_GE(start_of(result.requests[i]), 42);
    }
}

// At or past the last sample nothing is left: the header alone is read, never bytes past the
// end of the file.
TEST_F(FlacSeek, AtOrPastTheEndLeavesNothingToDecode) {
    // Frames run from 0 to 881999, so this value is the first target with nothing behind it.
    const std::int64_t total = 44100 * 20;
    for (const std::int64_t target : {total, total + 1, total * 3}) {
        const auto result = play_from("stated.flac", target);
        EXPECT_EQ(result.error, "") << "target " << target;
        EXPECT_TRUE(result.samples.empty()) << "target " << target;
        ASSERT_EQ(result.requests.size(), 1u) << "target " << target;
        EXPECT_EQ(result.requests[0].range, "bytes=0-41");
    }
    // The last frame still plays.
    EXPECT_TRUE(play_from("stated.flac", total - 1).samples == tail_from(total - 1));
}

TEST_F(FlacSeek, WithoutAStatedTotalDecodesFromTheStartAndDropsFrames) {
    // Frame 485103, again inside the noise. With no total there is nothing to scale a byte
    // position by.
    const std::int64_t target = 44100 * 11 + 3;
    const auto result = play_from("unstated.flac", target);
    ASSERT_EQ(result.error, "");
    EXPECT_TRUE(result.samples == tail_from(target));
    ASSERT_EQ(result.requests.size(), 2u);
    EXPECT_EQ(result.requests[0].range, "bytes=0-41");
    EXPECT_FALSE(result.requests[1].range) << "the whole stream, from byte 0";
}

TEST_F(FlacSeek, BytesThatAreNotFlacCannotBeSought) {
    // The target is within the audio, so it is the format that is refused. A WAV file begins with
    // "RIFF", not "fLaC".
    const auto result = play_from("noise.wav", 44100);
    EXPECT_EQ(result.error, "no FLAC format found in stream");
}

}  // namespace
}  // namespace quillet::playback
