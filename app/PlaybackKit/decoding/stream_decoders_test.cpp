// The FLAC, ALAC, WAV and AIFF stream decoders against the samples that flac and ffmpeg decode
// from the same files, fed in awkward block sizes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "app/PlaybackKit/decoding/decoding_fixture.hpp"
#include "app/PlaybackKit/decoding/flac_frame_sync.hpp"
#include "formats/audio_fixture.hpp"

namespace quillet::playback {
namespace {

namespace fs = std::filesystem;
using formats::testing::quote;
using formats::testing::read_file;
using formats::testing::run;
using testing::Bytes;
using testing::decode_in_blocks;

struct Sample {
    std::string name;
    std::string codec;
    testing::Tone tone;
};

// Tests refer to entries by position: 0 and 1 are stereo FLAC files, 6 is the 16-bit WAV. Entries
// put in before these would change what the tests read.
const Sample kSamples[] = {
    {"flac16.flac", "flac", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 0.6}},
    {"flac24.flac", "flac", {.rate = 96000, .bits = 24, .channels = 2, .seconds = 0.4}},
    {"mono24.flac", "flac", {.rate = 48000, .bits = 24, .channels = 1, .seconds = 0.4}},
    {"alac16.m4a", "alac", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 0.6}},
    {"alac24.m4a", "alac", {.rate = 96000, .bits = 24, .channels = 2, .seconds = 0.4}},
    {"alac24-moov-first.m4a", "alac", {.rate = 48000, .bits = 24, .channels = 2, .seconds = 0.4}},
    {"pcm16.wav", "wav", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 0.5}},
    {"pcm24.wav", "wav", {.rate = 96000, .bits = 24, .channels = 2, .seconds = 0.3}},
    {"pcm16.aiff", "aiff", {.rate = 44100, .bits = 16, .channels = 2, .seconds = 0.5}},
    {"pcm24.aiff", "aiff", {.rate = 48000, .bits = 24, .channels = 1, .seconds = 0.3}},
};

// Each test process makes only the files its tests use.
class StreamDecoders : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {
  protected:
    static void SetUpTestSuite() { dir = new formats::testing::TempDir(); }
    static void TearDownTestSuite() { delete dir; }

    // Makes the file on first use and returns the existing one afterwards, so several tests in one
    // process share it.
    static fs::path file(int index) {
        const Sample& sample = kSamples[index];
        const fs::path path = *dir / sample.name;
        if (fs::exists(path)) return path;
        // The longer name keeps the source apart from the result: pcm16.wav would otherwise be
        // converted onto itself.
        const fs::path source = *dir / (sample.name + ".source.wav");
        testing::make_source_wav(source, sample.tone);
        const std::string in = quote(source.string());
        const std::string out = quote(path.string());
        if (sample.codec == "flac") {
            run("flac -s -f -o " + out + " " + in);
        } else if (sample.codec == "alac") {
            // The name decides the layout. With faststart, ffmpeg moves the movie atom ahead of
            // the audio data; without it the atom comes last, so the decoder meets the sample
            // table only after the audio. Both orders have to give the same samples.
            const bool first = sample.name.find("moov-first") != std::string::npos;
            run("ffmpeg -v error -y -i " + in + " -c:a alac " +
                (first ? "-movflags +faststart " : "") + out);
        } else {
            run("sox " + in + " " + out);
        }
        return path;
    }

    static inline formats::testing::TempDir* dir = nullptr;
};

// Decodes one file in one block size and compares format and samples with an independent decoder's
// output for the same file, so the result must not depend on where the blocks are cut.
TEST_P(StreamDecoders, GiveTheReferenceSamples) {
    const auto [index, block_size] = GetParam();
    const Sample& sample = kSamples[index];
    const fs::path path = file(index);
    const Bytes bytes = read_file(path);
    const auto reference = testing::reference_samples(path, sample.tone.bits);

    auto decoder = make_stream_decoder(sample.codec);
    ASSERT_TRUE(decoder) << decoder.error().text;
    const auto decoded = decode_in_blocks(**decoder, bytes, block_size);

    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.channels, sample.tone.channels);
    EXPECT_EQ(decoded.bits, sample.tone.bits);
    EXPECT_EQ(decoded.rate, sample.tone.rate);
    // Has to stop the test on a difference: std::mismatch below takes no end for the reference and
    // would read past it if the reference were shorter.
    ASSERT_EQ(decoded.samples.size(), reference.size());
    // Finds the first difference, so a failure reports one position instead of two long lists.
    const auto mismatch =
        std::mismatch(decoded.samples.begin(), decoded.samples.end(), reference.begin());
    EXPECT_TRUE(mismatch.first == decoded.samples.end())
        << "first difference at sample " << (mismatch.first - decoded.samples.begin());
}

// Runs every file with every block size. One byte cuts everywhere, 7, 4093 and 65539 are odd and
// so drift against the even stereo frame sizes, and 1 << 30 exceeds any of these files, so all
// bytes arrive in one call.
INSTANTIATE_TEST_SUITE_P(
    AwkwardBlocks, StreamDecoders,
    ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kSamples))),
                       ::testing::Values(std::size_t{1}, std::size_t{7}, std::size_t{4093},
                                         std::size_t{65539}, std::size_t{1} << 30)),
    [](const auto& param_info) {
        std::string name = kSamples[std::get<0>(param_info.param)].name;
        // GoogleTest accepts only letters, digits and underscores: alac24-moov-first.m4a in blocks
        // of 7 becomes alac24_moov_first_m4a_7.
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        const std::size_t size = std::get<1>(param_info.param);
        // The shift binds tighter than the comparison, so this compares size with 1 << 30.
        return name + "_" + (size == std::size_t{1} << 30 ? "whole" : std::to_string(size));
    });

// Borrows the file making of StreamDecoders for tests without a parameter, which therefore must
// not call GetParam.
class FlacStreamDecoding : public StreamDecoders {};

TEST_F(FlacStreamDecoding, WaitsQuietlyForTheHeader) {
    const Bytes bytes = read_file(file(0));
    auto decoder = make_stream_decoder("flac");
    ASSERT_TRUE(decoder);
    // One byte short of the 42 that hold the marker, the block header and STREAMINFO. Too little
    // data is not an error: the call succeeds with no samples and the rate stays unknown.
    auto first = (*decoder)->feed(std::span(bytes).first(41));
    ASSERT_TRUE(first);
    EXPECT_FALSE(*first);
    EXPECT_FALSE((*decoder)->sample_rate());
}

TEST_F(FlacStreamDecoding, DecodesFromAFrameAfterTheHeader) {
    // What a seek feeds: the 42 header bytes (STREAMINFO marked last, as the server sends it),
    // then the stream from a frame boundary in the middle.
    const fs::path path = file(1);
    Bytes bytes = read_file(path);
    const auto reference = testing::reference_samples(path, 24);
    const auto info = FlacStreamInfo::from_header(bytes);
    ASSERT_TRUE(info);
    const std::size_t middle = bytes.size() / 2;
    // The search starts at an arbitrary byte, most likely inside a frame, and finds the next frame
    // start. The offset it returns counts from the middle, which is why the middle is added again
    // below.
    const auto frame = find_flac_frame(std::span(bytes).subspan(middle), *info);
    ASSERT_TRUE(frame);
    // A frame at sample 0 would make this a decode from the start and prove nothing about seeking.
    ASSERT_GT(frame->sample, 0);

    Bytes seek(bytes.begin(), bytes.begin() + 42);
    // Byte 4 is the first metadata block header, right after the 4-byte marker, and its top bit
    // means that no further metadata follows. The file's other metadata blocks are left out here,
    // so without the bit the decoder would take audio frames for metadata.
    seek[4] |= 0x80;
    seek.insert(seek.end(), bytes.begin() + static_cast<std::ptrdiff_t>(middle + frame->offset),
                bytes.end());
    auto decoder = make_stream_decoder("flac");
    ASSERT_TRUE(decoder);
    const auto decoded = decode_in_blocks(**decoder, seek, 1000);
    ASSERT_EQ(decoded.error, "");
    // The frame's sample number counts per channel, so it is doubled to index the interleaved
    // stereo samples.
    const std::vector<std::int32_t> tail(reference.begin() + frame->sample * 2, reference.end());
    EXPECT_TRUE(decoded.samples == tail) << decoded.samples.size() << " vs " << tail.size();
}

TEST_F(FlacStreamDecoding, RefusesBytesThatAreNotFlac) {
    // Entry 6 is a WAV file, so the stream starts with RIFF and not with the FLAC marker.
    const Bytes bytes = read_file(file(6));
    auto decoder = make_stream_decoder("flac");
    ASSERT_TRUE(decoder);
    const auto decoded = decode_in_blocks(**decoder, bytes, 4096);
    EXPECT_EQ(decoded.error, "libFLAC parse failed: not a FLAC stream");
}

TEST_F(FlacStreamDecoding, AlacStreamWithoutAnAlacTrackIsRefused) {
    // A well-formed MP4 whose only track is AAC: the container can be read, and the refusal has to
    // come from the search for an ALAC track.
    const fs::path aac = *dir / "lossy.m4a";
    run("ffmpeg -v error -y -i " + quote(file(6).string()) + " -c:a aac " + quote(aac.string()));
    auto decoder = make_stream_decoder("alac");
    ASSERT_TRUE(decoder);
    const auto decoded = decode_in_blocks(**decoder, read_file(aac), 4096);
    EXPECT_EQ(decoded.error, "MP4 parse failed: no ALAC track in the movie");
}

}  // namespace
}  // namespace quillet::playback
