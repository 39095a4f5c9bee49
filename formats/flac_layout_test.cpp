/*
 * Checks how FLAC bytes are split into an optional ID3 prefix, a chain of metadata blocks and the
 * first audio frame. Streams are assembled in memory: the marker, then blocks, then frames, with
 * one detail bent per case. Most tests go through read_layout and compare the offsets it reports;
 * others call the block walk, the frame header parser, the first-frame decision and the search
 * window directly. The offset 42 recurs because a lone STREAMINFO block ends there: 4 marker
 * bytes, 4 header bytes and a 34-byte body.
 */
#include "formats/flac_layout.hpp"

#include <gtest/gtest.h>

#include "formats/flac_stream_fixture.hpp"

namespace quillet::formats {
namespace {

using namespace testing;

TEST(FlacLayout, CleanStreamEndsItsMetadataAtTheFirstFrame) {
    const Bytes bytes = simple_stream();
    const auto layout = read_layout(bytes);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->id3_len, 0u);
    EXPECT_EQ(layout->metadata_end, 42u);
    EXPECT_EQ(layout->audio_offset, 42u);
    EXPECT_TRUE(layout->is_clean());
    EXPECT_EQ(layout->stream_info.sample_rate, 44100u);
    EXPECT_EQ(layout->stream_info.channels, 2);
    EXPECT_EQ(layout->stream_info.bits, 16);
    EXPECT_EQ(layout->stream_info.total_samples, 44100u);
    EXPECT_EQ(layout->stream_info.md5_hex(), "000fa000000000000000000000000000");
    // The kept body is the raw 34 bytes at offsets 8 to 41, without the marker and the block
    // header.
    EXPECT_EQ(Bytes(layout->stream_info.body.begin(), layout->stream_info.body.end()),
              Bytes(bytes.begin() + 8, bytes.begin() + 42));
}

TEST(FlacLayout, Id3PrefixIsMeasuredWithAndWithoutFooter) {
    for (const bool footer : {false, true}) {
        Bytes bytes = id3_tag(990, footer);
        append(bytes, simple_stream());
        const auto layout = read_layout(bytes);
        ASSERT_TRUE(layout.has_value()) << footer;
        // The tag's own header takes 10 bytes, so 990 bytes of content give 1000; a footer adds
        // another 10. Counting the footer wrongly would look for the marker 10 bytes off.
        EXPECT_EQ(layout->id3_len, footer ? 1010u : 1000u);
        EXPECT_EQ(layout->audio_offset, layout->id3_len + 42);
        EXPECT_TRUE(layout->is_clean());
    }
}

TEST(FlacLayout, StructureErrorsHaveTheirTexts) {
    struct Case {
        std::string name;
        Bytes bytes;
        FlacError error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, FlacError::NoMarker});
    cases.push_back(
        {"no marker", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0}, FlacError::NoMarker});
    {
        // The tag claims to end at 2010, far beyond the 500 bytes kept, so no marker can be read
        // there.
        Bytes b = id3_tag(2000, false);  // announces more than the file holds
        b.resize(500);
        cases.push_back({"id3 past marker", b, FlacError::NoMarker});
    }
    // One byte below and one above the required 34, so the length must match exactly; a longer
    // body is not cut down to fit.
    for (const std::size_t size : {33u, 35u}) {
        Bytes b{'f', 'L', 'a', 'C'};
        Bytes body = stream_info_body({});
        body.resize(size, 0);
        append(b, block(0, true, body));
        append(b, frame({.number = 0}));
        cases.push_back({"streaminfo " + std::to_string(size), b, FlacError::BadStreamInfo});
    }
    {
        Bytes b{'f', 'L', 'a', 'C'};
        // The body is a valid STREAMINFO, so only the block type can cause the refusal.
        append(b, block(4, true, stream_info_body({})));
        append(b, frame({.number = 0}));
        cases.push_back({"first block type 4", b, FlacError::BadStreamInfo});
    }
    cases.push_back(
        {"zero sample rate", simple_stream({.sample_rate = 0}), FlacError::BadStreamInfo});
    {
        Bytes b = simple_stream();
        // The block header is intact and promises 34 bytes, but only 22 of them remain after
        // offset 8.
        b.resize(30);
        cases.push_back({"cut inside streaminfo", b, FlacError::BadStreamInfo});
    }
    {
        Bytes b = simple_stream();
        // Cuts exactly behind the metadata: STREAMINFO parses, and the search for a frame has
        // nothing to look at. This separates NoAudioFrame from BadStreamInfo.
        b.resize(42);
        cases.push_back({"no frame", b, FlacError::NoAudioFrame});
    }
    for (const auto& c : cases) {
        const auto layout = read_layout(c.bytes);
        ASSERT_FALSE(layout.has_value()) << c.name;
        EXPECT_EQ(layout.error(), c.error) << c.name;
    }
    EXPECT_EQ(to_string(FlacError::NoMarker), "no fLaC marker");
    EXPECT_EQ(to_string(FlacError::BadStreamInfo), "missing or invalid STREAMINFO");
    EXPECT_EQ(to_string(FlacError::NoAudioFrame), "no audio frame found");
    // A ReadError carries either a FLAC error or an I/O error, and message() passes on the text of
    // whichever it holds.
    EXPECT_EQ(ReadError{FlacError::NoAudioFrame}.message(), "no audio frame found");
    EXPECT_EQ(ReadError{IoError{"Permission denied"}}.message(), "Permission denied");
}

// The single STREAMINFO block is flagged last and the frames follow without a gap, so the first
// frame starts at 42 whatever the fields say. Callers rely on that offset.
Bytes stream_with_frames(const StreamInfoFields& info, const std::vector<FrameFields>& frames) {
    Bytes b{'f', 'L', 'a', 'C'};
    append(b, block(0, true, stream_info_body(info)));
    for (const auto& f : frames)
        append(b, frame(f));
    return b;
}

TEST(FlacLayout, SecondFrameDecidesTheFirst) {
    struct Case {
        std::string name;
        StreamInfoFields info;
        std::vector<FrameFields> frames;
        bool accepted;
    };
    // A candidate needs a plausible successor unless the stream can end with it. With 100000
    // samples, a lone frame is refused; with 500 samples, or a total of 0 meaning unknown, it is
    // accepted. In variable streams the second frame's number counts samples: 4096 fits a minimum
    // block or a first block of 4096, but not 1152 for both.
    const std::vector<Case> cases = {
        {"variable, sample number equals min block",
         {.min_block = 4096, .total_samples = 100000},
         {{.number = 0, .variable = true}, {.number = 4096, .variable = true}},
         true},
        {"variable, min block differs and first block is 1152",
         {.min_block = 1152, .total_samples = 100000},
         {{.number = 0, .variable = true, .block_code = 3}, {.number = 4096, .variable = true}},
         false},
        {"variable, min block differs, one block only",
         {.min_block = 1152, .max_block = 4096, .total_samples = 4096},
         {{.number = 0, .variable = true, .block_code = 3}, {.number = 4096, .variable = true}},
         true},
        // The second frame's sample number equals the first frame's own block size.
        {"variable, second frame follows a 4096-sample first frame",
         {.min_block = 1152, .total_samples = 100000},
         {{.number = 0, .variable = true, .block_code = 12}, {.number = 4096, .variable = true}},
         true},
        {"single frame of 500 samples", {.total_samples = 500}, {{.number = 0}}, true},
        {"unknown length", {.total_samples = 0}, {{.number = 0}}, true},
        {"single frame of a long stream", {.total_samples = 100000}, {{.number = 0}}, false},
        {"wrong sample size code",
         {.bits = 24, .total_samples = 100000},
         {{.number = 0, .size_code = 4}, {.number = 1, .size_code = 6}},
         false},
        {"second frame with bad CRC",
         {.total_samples = 100000},
         {{.number = 0}, {.number = 1, .bad_crc = true}},
         false},
    };
    for (const auto& c : cases) {
        const Bytes b = stream_with_frames(c.info, c.frames);
        // Skips the marker and block header to hand over just the STREAMINFO body, so the decision
        // is tested apart from the search in read_layout.
        const auto info = parse_stream_info(View(b).subspan(8, 34));
        ASSERT_TRUE(info) << c.name;
        EXPECT_EQ(is_first_frame(b, 42, *info), c.accepted) << c.name;
    }
}

TEST(FlacLayout, RefusedHeadersLetTheSearchGoOn) {
    // A frame whose CRC is off, then one with the wrong sample size, then the real stream.
    Bytes b{'f', 'L', 'a', 'C'};
    append(b, block(0, true, stream_info_body({.bits = 24, .total_samples = 100000})));
    // The size code fits the 24-bit stream, leaving the CRC as the only reason to refuse this
    // header.
    append(b, frame({.number = 0, .size_code = 6, .body_bytes = 10, .bad_crc = true}));
    // Here the CRC holds, but code 4 means 16 bits and STREAMINFO says 24.
    append(b, frame({.number = 0, .size_code = 4, .body_bytes = 10}));
    // Taken before the next append, so it is the offset at which the genuine frame begins.
    const std::size_t real = b.size();
    append(b, frame({.number = 0, .size_code = 6}));
    // With 100000 samples the genuine frame is not accepted alone; this successor, numbered 1,
    // confirms it.
    append(b, frame({.number = 1, .size_code = 6}));
    const auto layout = read_layout(b);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->audio_offset, real);
    EXPECT_EQ(layout->metadata_end, 42u);
    EXPECT_FALSE(layout->is_clean());
}

TEST(FlacLayout, JunkAfterTheMetadataMakesTheLayoutUnclean) {
    Bytes b{'f', 'L', 'a', 'C'};
    append(b, block(0, true, stream_info_body({})));
    // Eight zero bytes push the audio from 42 to 50 while the block chain still ends at 42. The
    // gap between the two offsets is what makes the layout unclean.
    b.resize(b.size() + 8, 0);
    append(b, frame({.number = 0}));
    append(b, frame({.number = 1}));
    const auto layout = read_layout(b);
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(layout->metadata_end, 42u);
    EXPECT_EQ(layout->audio_offset, 50u);
    EXPECT_FALSE(layout->is_clean());
}

TEST(FlacLayout, LastBlockRunningPastTheEndLeavesTheChainOpen) {
    Bytes b{'f', 'L', 'a', 'C'};
    append(b, block(0, false, stream_info_body({})));
    Bytes padding = block(1, true, Bytes(20, 0));
    // Byte 1 is the top byte of the 24-bit big-endian length, so 20 becomes 0x7F0014, or 8323092
    // bytes.
    padding[1] = 0x7F;  // announces far more than the file holds
    append(b, padding);
    const std::size_t first = b.size();
    append(b, frame({.number = 0}));
    append(b, frame({.number = 1}));
    const auto layout = read_layout(b);
    ASSERT_TRUE(layout.has_value());
    // The broken chain has no known end, yet reading succeeds: the frame search still finds the
    // audio, at 66 here (42 plus a 24-byte padding block).
    EXPECT_FALSE(layout->metadata_end.has_value());
    EXPECT_EQ(layout->audio_offset, first);
}

TEST(FlacLayout, WalkBlocksNeedsALastFlaggedBlockInsideTheBytes) {
    Bytes b{'f', 'L', 'a', 'C'};
    append(b, block(0, false, stream_info_body({})));
    // Both blocks fit, but neither is flagged last, so the walk arrives at byte 56 and finds no
    // further header.
    append(b, block(1, false, Bytes(10, 0)));
    EXPECT_FALSE(walk_blocks(b, 4).has_value());  // headers run out
    append(b, block(1, true, Bytes(10, 0)));
    // The start offset 4 skips the marker; the result is the offset just behind the flagged block,
    // here 70.
    EXPECT_EQ(walk_blocks(b, 4), b.size());
}

// A first frame larger than 64 KiB: the second frame lies beyond the usual window.
TEST(FlacLayout, LargeFirstFramesAreFoundThroughTheStreamInfoSizes) {
    struct Case {
        std::string name;
        StreamInfoFields info;
    };
    // The second frame starts more than 120000 bytes after the first, out of reach of 65536. The
    // first case widens the window by the recorded 150000; the second has no recorded maximum and
    // falls back on the uncompressed block, 16384 x 8 x 3 = 393216 bytes.
    const std::vector<Case> cases = {
        {"max frame size recorded", {.max_frame = 150000, .total_samples = 1000000}},
        {"max frame size unknown: 16384 x 8 x 3 bytes",
         {.min_block = 16384,
          .max_block = 16384,
          .channels = 8,
          .bits = 24,
          .total_samples = 1000000}},
    };
    for (const auto& c : cases) {
        // The code must agree with the stream's sample size, or the frames would be refused for
        // that instead of testing the window.
        const std::uint8_t size_code = c.info.bits == 24 ? 6 : 4;
        const Bytes b =
            stream_with_frames(c.info, {{.number = 0, .size_code = size_code, .body_bytes = 120000},
                                        {.number = 1, .size_code = size_code}});
        const auto layout = read_layout(b);
        ASSERT_TRUE(layout.has_value()) << c.name;
        EXPECT_EQ(layout->audio_offset, 42u) << c.name;
        const auto info = parse_stream_info(View(b).subspan(8, 34));
        EXPECT_GT(second_frame_window(*info), 120000u) << c.name;
    }
    // Ordinary streams keep the 64 KiB window.
    EXPECT_EQ(second_frame_window(*parse_stream_info(stream_info_body({.max_frame = 14000}))),
              65536u);
}

TEST(FlacLayout, FrameHeaderReadsNumbersAndBlockSizes) {
    // Block code 12 stands for 4096 samples, and in a variable stream the number is a sample
    // position, not a frame count.
    const Bytes b = frame({.number = 123456, .variable = true, .block_code = 12});
    const auto header = frame_header(b, 0, 16);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->number, 123456u);
    EXPECT_EQ(header->block_size, 4096u);
    EXPECT_TRUE(header->variable_blocksize);
    EXPECT_EQ(header->length, 4u + 4u + 1u);  // 123456 takes four coded bytes
    // Every prefix of the header is refused, never read past.
    for (std::size_t n = 0; n < header->length; ++n) {
        EXPECT_FALSE(frame_header(View(b).first(n), 0, 16).has_value()) << n;
    }
    Bytes refused = b;
    // Index 4 is the first byte of the coded number, directly after the four fixed header bytes.
    refused[4] = 0xFF;  // not a valid coded number
    EXPECT_FALSE(frame_header(refused, 0, 16).has_value());
}

TEST(FlacLayout, Md5HexKeepsLeadingZeros) {
    StreamInfo info;
    // The other twelve bytes stay zero. Each byte must give two digits: 0x0F printed as "f" would
    // shorten the text and shift what follows.
    info.md5 = {0x00, 0x0F, 0xA0, 0x01};
    EXPECT_EQ(info.md5_hex(), "000fa001000000000000000000000000");
    EXPECT_EQ(info.md5_hex().size(), 32u);
}

}  // namespace
}  // namespace quillet::formats
