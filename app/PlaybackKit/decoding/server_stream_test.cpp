// The real quillet-server's stream endpoint, read with the byte stream and decoded: whole tracks
// of every format, and starts in the middle with exact byte ranges.
#include <gtest/gtest.h>

#include <thread>

#include "app/PlaybackKit/decoding/byte_stream.hpp"
#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/flac_seek.hpp"
#include "app/PlaybackKit/decoding/network_thread.hpp"
#include "app/PlaybackKit/decoding/pcm_stream_decoder.hpp"
#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"

namespace quillet::playback {
namespace {

namespace fs = std::filesystem;
using formats::testing::quote;
using formats::testing::run;

// Initialising a namespace-scope variable registers the environment before the tests run.
// GoogleTest owns the object from then on; the pointer itself is never read.
[[maybe_unused]] const auto* const kQtApplication =
    ::testing::AddGlobalTestEnvironment(new testing::QtApplication);

struct Track {
    std::string file;
    std::string codec;
    testing::Tone tone;
};

// The parameterised tests and ServerSeek pick tracks by position (0 is the 16-bit FLAC, 3 the
// WAV), so reordering changes what they test.
const Track kTracks[] = {
    {"flac16.flac", "flac", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 3}},
    {"flac24.flac", "flac", {.rate = 192000, .bits = 24, .channels = 2, .seconds = 1}},
    {"alac24.m4a", "alac", {.rate = 96000, .bits = 24, .channels = 2, .seconds = 1}},
    {"pcm24.wav", "wav", {.rate = 48000, .bits = 24, .channels = 2, .seconds = 1}},
    {"pcm16.aiff", "aiff", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 1}},
};

// One server and one folder serve a whole test suite, because starting the server and scanning are
// slow. ServerSeek inherits the static set-up and, as a suite of its own, builds its own pair.
class ServerStream : public ::testing::TestWithParam<int> {
  protected:
    static void SetUpTestSuite() {
        dir = new formats::testing::TempDir();
        const fs::path music = *dir / "music";
        fs::create_directories(music);
        for (const Track& track : kTracks) {
            // The sources lie beside the music folder, not in it, so the server does not count
            // them as tracks.
            const fs::path source = *dir / (track.file + ".wav");
            testing::make_source_wav(source, track.tone);
            const std::string in = quote(source.string());
            const std::string out = quote((music / track.file).string());
            if (track.codec == "flac") {
                // Tags and padding that the server leaves out of the stream.
                run("flac -s -f -T TITLE=Song --padding=5000 -o " + out + " " + in);
            } else if (track.codec == "alac") {
                run("ffmpeg -v error -y -i " + in + " -c:a alac " + out);  // movie atom last
            } else {
                run("sox " + in + " " + out);
            }
        }
        server = new api::testing::ServerProcess(
            {.env = {{"QUILLET_BONJOUR", "0"}}, .music = {music}, .data_dir = *dir / "data"});
        if (!server->wait_listening()) throw std::runtime_error("no server: " + server->errors());
        // The scan runs on after the server starts to listen. The tests need the ids of all
        // tracks, so this polls every 50 ms until every row is there and gives up after 30 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (track_count() < static_cast<int>(std::size(kTracks))) {
            if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no scan");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static void TearDownTestSuite() {
        delete server;
        delete dir;
    }

    // Gives 0 when the query fails or prints no number, as may happen before the server has made
    // its database; the polling loop then simply asks again.
    static int track_count() {
        try {
            return std::stoi(sql("SELECT count(*) FROM tracks"));
        } catch (const std::exception&) {
            return 0;
        }
    }
    // Reads the server's database from a second process. The timeout lets sqlite3 wait up to 5 s
    // for a lock the server holds instead of failing at once.
    static std::string sql(const std::string& statement) {
        return run("sqlite3 -cmd '.timeout 5000' " +
                   quote((*dir / "data" / "library.db").string()) + " " + quote(statement));
    }
    static std::string url_of(const std::string& file) {
        std::string id = sql("SELECT id FROM tracks WHERE file_name = '" + file + "'");
        // sqlite3 ends its output with a newline, which must not get into the URL.
        while (!id.empty() && id.back() == '\n')
            id.pop_back();
        return server->base_url() + "/api/stream/" + id;
    }
    static std::vector<std::int32_t> reference(const Track& track) {
        return testing::reference_samples(*dir / "music" / track.file, track.tone.bits);
    }

    // Every block of a stream, fed to `decoder`, after `pending`.
    static testing::Decoded decode_stream(StreamDecoding& decoder, ByteStream& stream,
                                          const std::vector<ByteStream::Block>& pending = {}) {
        std::vector<std::uint8_t> bytes;
        // Blocks already taken from the stream come before what it still holds, so they have to go
        // in first to keep the byte order.
        for (const auto& block : pending)
            bytes.insert(bytes.end(), block.begin(), block.end());
        while (true) {
            auto block = stream.next();
            // The message is evaluated only when the check fails, so error() is never called on a
            // good block.
            EXPECT_TRUE(block) << block.error().text();
            // Stops on an error and at the end of the stream alike. After an error the bytes so
            // far are still decoded, but the test is already marked as failed.
            if (!block || !*block) break;
            bytes.insert(bytes.end(), (*block)->begin(), (*block)->end());
        }
        // The blocks are cut anew at 16387 bytes, an odd size that is no multiple of the 4- or
        // 6-byte stereo frames, so cuts fall inside frames.
        return testing::decode_in_blocks(decoder, bytes, 16384 + 3);
    }

    // A member, so it outlives the streams that test bodies create as locals on it.
    NetworkThread network;
    static inline formats::testing::TempDir* dir = nullptr;
    static inline api::testing::ServerProcess* server = nullptr;
};

TEST_P(ServerStream, WholeTrackDecodesToTheFileSamples) {
    const Track& track = kTracks[GetParam()];
    ByteStream stream(network, url_of(track.file), 0, std::nullopt, ByteStream::kWholeFile);
    auto decoder = make_stream_decoder(track.codec);
    ASSERT_TRUE(decoder);
    const auto decoded = decode_stream(**decoder, stream);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.rate, track.tone.rate);
    EXPECT_EQ(decoded.bits, track.tone.bits);
    // Compared as a bool so that a failure prints the sample count and not every sample.
    EXPECT_TRUE(decoded.samples == reference(track)) << decoded.samples.size();
}

INSTANTIATE_TEST_SUITE_P(Formats, ServerStream,
                         ::testing::Range(0, static_cast<int>(std::size(kTracks))),
                         [](const auto& param_info) {
                             std::string name = kTracks[param_info.param].file;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names: flac16.flac becomes flac16_flac.
                             name[name.find('.')] = '_';
                             return name;
                         });

// For plain TEST_F tests, which have no parameter: they must not call GetParam.
class ServerSeek : public ServerStream {};

TEST_F(ServerSeek, FlacStartsAtTheTargetSample) {
    const Track& track = kTracks[0];
    const std::string url = url_of(track.file);
    // Frame 45334, a little more than one second into the three-second track.
    const std::int64_t target = 44100 + 1234;
    ByteStream header(network, url, 0, 41, ByteStream::kWindow);
    // Decoding serves only to read the range to its end; the result is not checked. The temporary
    // decoder lives until the end of this statement.
    const auto decoded_header = decode_stream(*make_stream_decoder("wav").value(), header);
    EXPECT_GT(header.total_length().value_or(0), 42) << "Content-Range gives the total";

    const StreamOpener open = [&](std::int64_t start, std::optional<std::int64_t> end,
                                  std::size_t limit) {
        return std::make_shared<ByteStream>(network, url, start, end, limit);
    };
    auto start = seek_flac(open, target, [] { return true; });
    ASSERT_TRUE(start);
    auto decoder = make_stream_decoder("flac");
    const auto decoded = decode_stream(**decoder, *start->stream, start->pending);
    ASSERT_EQ(decoded.error, "");
    const auto all = reference(track);
    // Samples are interleaved stereo, so frame 45334 starts at index 90668.
    const std::vector<std::int32_t> tail(all.begin() + target * 2, all.end());
    // Must stop the test here: with fewer samples the iterator below would start past the end. The
    // skipped frames are those decoded ahead of the target.
    ASSERT_GE(decoded.samples.size(), static_cast<std::size_t>(start->skip) * 2);
    const std::vector<std::int32_t> played(decoded.samples.begin() + start->skip * 2,
                                           decoded.samples.end());
    EXPECT_TRUE(played == tail);
}

TEST_F(ServerSeek, WavStartsAtTheExactByteOfTheTargetFrame) {
    const Track& track = kTracks[3];
    const std::string url = url_of(track.file);
    ByteStream header_stream(network, url, 0, 0x3FFFF, ByteStream::kWindow);
    std::vector<std::uint8_t> head;
    // An error ends the loop through the condition, the end of the range through the empty block
    // inside it.
    while (auto block = header_stream.next()) {
        if (!*block) break;
        head.insert(head.end(), (*block)->begin(), (*block)->end());
    }
    const auto parsed = parse_pcm_header(head);
    ASSERT_TRUE(std::holds_alternative<PcmHeader>(parsed));
    const auto& h = std::get<PcmHeader>(parsed);

    const std::int64_t target = 12345;
    // For this track 2 * ((24 + 7) / 8) = 6 bytes, so frame 12345 starts 74070 bytes after the
    // first sample.
    const std::int64_t frame_bytes = h.channels * ((h.bits + 7) / 8);
    PcmStreamDecoder decoder;
    // The bytes read so far go beyond the header. Only the header may be fed, or the decoder would
    // also return samples from the start of the track.
    ASSERT_TRUE(decoder.feed(std::span(head).first(static_cast<std::size_t>(h.data_offset))));
    // Takes off the skipped bytes so that the count matches the range opened next; the floor of 0
    // covers a target past the end.
    decoder.set_remaining(std::max<std::int64_t>(0, decoder.remaining() - frame_bytes * target));
    ByteStream data(network, url, h.data_offset + frame_bytes * target, std::nullopt,
                    ByteStream::kWindow);
    const auto decoded = decode_stream(decoder, data);
    ASSERT_EQ(decoded.error, "");
    const auto all = reference(track);
    EXPECT_TRUE(decoded.samples == std::vector<std::int32_t>(all.begin() + target * 2, all.end()));
}

}  // namespace
}  // namespace quillet::playback
