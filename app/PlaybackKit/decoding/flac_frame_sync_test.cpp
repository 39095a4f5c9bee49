// FLAC frame sync on hand-made frame headers (real layouts and CRCs): which candidates count.
#include "app/PlaybackKit/decoding/flac_frame_sync.hpp"

#include <gtest/gtest.h>

#include "formats/flac_stream_fixture.hpp"

namespace quillet::playback {
namespace {

using formats::testing::Bytes;
using formats::testing::frame;
using formats::testing::FrameFields;

// Puts the marker ahead of a STREAMINFO block, the layout that from_header expects at stream
// position 0.
Bytes header(const formats::testing::StreamInfoFields& fields = {}) {
    Bytes out{'f', 'L', 'a', 'C'};
    const Bytes block =
        formats::testing::block(0, true, formats::testing::stream_info_body(fields));
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The default fields give one block size of 4096, which the expected sample numbers below build
// on: frame 5 starts at 5 * 4096.
const FlacStreamInfo kFixed = *FlacStreamInfo::from_header(header());

// The field values all differ, so a mix-up of two fields shows. The total needs 33 bits and so
// also covers the bits that share a byte with the bit depth.
TEST(FlacStreamInfo, ReadsStreamInfo) {
    const auto info = FlacStreamInfo::from_header(header({.min_block = 1152,
                                                          .max_block = 4608,
                                                          .sample_rate = 96000,
                                                          .channels = 6,
                                                          .bits = 24,
                                                          .total_samples = 0x123456789ull}));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->min_block_size, 1152);
    EXPECT_EQ(info->max_block_size, 4608);
    EXPECT_EQ(info->sample_rate, 96000);
    EXPECT_EQ(info->channels, 6);
    EXPECT_EQ(info->bits_per_sample, 24);
    EXPECT_EQ(info->total_samples, 0x123456789ll);
}

// Each header breaks one condition: the marker's exact letters, the minimum of 42 bytes (one short
// here), and a sample rate other than 0.
TEST(FlacStreamInfo, UnusableHeaders) {
    Bytes wrong_marker = header();
    wrong_marker[0] = 'F';
    Bytes short_block = header();
    short_block.resize(41);
    EXPECT_FALSE(FlacStreamInfo::from_header(wrong_marker));
    EXPECT_FALSE(FlacStreamInfo::from_header(short_block));
    EXPECT_FALSE(FlacStreamInfo::from_header(header({.sample_rate = 0})));
}

// Each case joins frames and expects the offset of the first one that a later frame confirms, or
// no offset when none can be.
TEST(FlacFrameSync, FindsTheFirstConfirmedFrame) {
    struct Case {
        std::string name;
        Bytes block;
        std::optional<std::size_t> offset;
        std::int64_t sample = 0;
    };
    // FF F8 at index 1 passes for a sync code, but the zero byte after it holds a reserved block
    // size code. The closing FF meets the next frame's first FF, which must not be taken for a
    // sync code either.
    const Bytes junk{0x12, 0xFF, 0xF8, 0x00, 0xFF};
    const Bytes f5 = frame({.number = 5});
    const Bytes f6 = frame({.number = 6});
    // Frame 3 ends at sample 4 * 4096, while the frames after it start at 5 * 4096 and 6 * 4096,
    // so neither confirms it; frame 5 is then confirmed by frame 6.
    const Bytes false_sync = frame({.number = 3});  // a valid header whose successor does not fit
    const Bytes bad_crc = frame({.number = 5, .bad_crc = true});
    // Code 6 announces 24 bits. It is a legal code, so only the comparison with the depth in
    // kFixed can reject this frame.
    const Bytes wide = frame({.number = 5, .size_code = 6});
    const Bytes reserved = frame({.number = 5, .size_code = 3});
    // In the 64 KiB case the 70000-byte body puts frame 6 outside the window of 65536 bytes, and
    // frame 6 itself has no successor, so nothing is found.
    const Case cases[] = {
        {"after junk", join({junk, f5, f6}), junk.size(), 5 * 4096},
        {"false sync whose successor does not fit", join({false_sync, f5, f6}), false_sync.size(),
         5 * 4096},
        {"bad CRC", join({bad_crc, f5, f6}), bad_crc.size(), 5 * 4096},
        {"announced depth other than the stream's", join({wide, f5, f6}), wide.size(), 5 * 4096},
        {"reserved sample-size code", join({reserved, f5, f6}), reserved.size(), 5 * 4096},
        {"the last frame cannot be confirmed", join({junk, f5}), std::nullopt},
        {"a successor beyond 64 KiB does not confirm",
         join({frame({.number = 5, .body_bytes = 70000}), f6}), std::nullopt},
        {"empty", {}, std::nullopt},
        {"one byte", {0xFF}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = find_flac_frame(c.block, kFixed);
        // An assertion, not an expectation: the lines after it dereference both optionals and need
        // them to agree.
        ASSERT_EQ(found.has_value(), c.offset.has_value()) << c.name;
        if (!found) continue;
        EXPECT_EQ(found->offset, *c.offset) << c.name;
        EXPECT_EQ(found->sample, c.sample) << c.name;
    }
}

// The second number, 777, is lower than the first and would be refused with fixed blocks. As the
// minimum and maximum differ, a valid header alone confirms, and 100000 comes back as it stands,
// not multiplied by the block size.
TEST(FlacFrameSync, VariableBlockSizesTakeTheCodedSampleNumber) {
    const auto info = FlacStreamInfo::from_header(header({.min_block = 1024, .max_block = 4096}));
    ASSERT_TRUE(info);
    const Bytes block = join(
        {frame({.number = 100000, .variable = true}), frame({.number = 777, .variable = true})});
    const auto found = find_flac_frame(block, *info);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->offset, 0u);
    EXPECT_EQ(found->sample, 100000);
}

}  // namespace
}  // namespace quillet::playback
