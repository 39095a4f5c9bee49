/*
 * Checks the conversions bit by bit: known sample values go in as floats or left-justified
 * integers, and the output bytes are read back as integers and compared with the values they came
 * from. Further cases cover clipping at full scale and the round trip between layouts and stream
 * formats. Several checks copy output bytes straight into native integers, so they expect a
 * little-endian host.
 */
#include "app/PlaybackKit/output/alsa_sample_conversion.hpp"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::playback {
namespace {

std::vector<std::uint8_t> bytesOf(const std::vector<std::byte>& bytes) {
    std::vector<std::uint8_t> out(bytes.size());
    std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

template <typename Sample>
std::vector<std::uint8_t> convert(const std::vector<Sample>& in, AlsaSampleLayout layout) {
    std::vector<std::byte> out(in.size() * bytesPerSample(layout));
    convertSamples(in.data(), out.data(), in.size(), layout);
    return bytesOf(out);
}

// Every 24-bit value arrives unchanged in the 24- and 32-bit layouts, whether it travels as a
// float (the float path) or as a left-justified integer (the integer path).
TEST(AlsaSampleConversion, TwentyFourBitSamplesKeepEveryBit) {
    std::vector<float> floats;
    std::vector<std::int32_t> words;
    std::vector<std::int32_t> values;
    // The odd step varies the low bits from one sample to the next, while the range still covers
    // both signs in about four thousand values.
    for (std::int32_t v = -(1 << 23); v < (1 << 23); v += 4099)
        values.push_back(v);
    // The loop's last value is 8388599, so the largest 24-bit value, 8388607, is added by hand.
    values.push_back((1 << 23) - 1);
    for (std::int32_t v : values) {
        // A float's significand holds 24 bits and the scale is a power of two, so each value is
        // represented exactly and any difference later comes from the conversion.
        floats.push_back(static_cast<float>(v) * 0x1p-23f);
        // Shifted as unsigned to move the sample into the top 24 bits: -1 becomes 0xFFFFFF00.
        words.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 8));
    }
    for (const auto& out :
         {convert(floats, AlsaSampleLayout::s32), convert(words, AlsaSampleLayout::s32)}) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            std::int32_t got;
            std::memcpy(&got, out.data() + 4 * i, 4);
            ASSERT_EQ(got, static_cast<std::int32_t>(static_cast<std::uint32_t>(values[i]) << 8))
                << i;
        }
    }
    for (const auto& out : {convert(floats, AlsaSampleLayout::s24Packed),
                            convert(words, AlsaSampleLayout::s24Packed)}) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            // Joins three bytes, low one first, then shifts up by 8 and back down as a signed
            // number so that bit 23 becomes the sign: FF FF FF gives 0x00FFFFFF, then 0xFFFFFF00,
            // then -1.
            const std::int32_t got =
                static_cast<std::int32_t>((static_cast<std::uint32_t>(out[3 * i]) |
                                           (std::uint32_t(out[3 * i + 1]) << 8) |
                                           (std::uint32_t(out[3 * i + 2]) << 16))
                                          << 8) >>
                8;
            ASSERT_EQ(got, values[i]) << i;
        }
    }
    // Read back as whole 32-bit numbers, so the fourth byte is checked too: it must carry the
    // sign.
    const auto low = convert(words, AlsaSampleLayout::s24Low);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int32_t got;
        std::memcpy(&got, low.data() + 4 * i, 4);
        ASSERT_EQ(got, values[i]) << i;
    }
}

TEST(AlsaSampleConversion, SixteenBitSamplesKeepEveryBitInSixteenAndThirtyTwo) {
    std::vector<float> floats;
    std::vector<std::int16_t> values;
    for (int v = -32768; v < 32768; v += 7)
        values.push_back(static_cast<std::int16_t>(v));
    // Dividing by 32768, a power of two, is exact in a float.
    for (auto v : values)
        floats.push_back(static_cast<float>(v) / 32768.0f);
    const auto s16 = convert(floats, AlsaSampleLayout::s16);
    const auto s32 = convert(floats, AlsaSampleLayout::s32);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::int16_t a;
        std::int32_t b;
        std::memcpy(&a, s16.data() + 2 * i, 2);
        std::memcpy(&b, s32.data() + 4 * i, 4);
        ASSERT_EQ(a, values[i]);
        // In s32 the sample fills the top half with zeros below it: 1 becomes 65536, and -32768
        // becomes INT32_MIN, which still fits an int.
        ASSERT_EQ(b, values[i] * 65536);
    }
}

TEST(AlsaSampleConversion, FullScaleFloatsClipInsteadOfWrapping) {
    // Plain 1.0 is already one step beyond the largest integer, so it must clip just as 1.5 does;
    // -1.0 is the lowest integer exactly.
    const std::vector<float> in = {1.0f, -1.0f, 1.5f, -1.5f};
    std::vector<std::int16_t> s16(4);
    std::vector<std::int32_t> s32(4);
    convertSamples(in.data(), reinterpret_cast<std::byte*>(s16.data()), 4, AlsaSampleLayout::s16);
    convertSamples(in.data(), reinterpret_cast<std::byte*>(s32.data()), 4, AlsaSampleLayout::s32);
    EXPECT_EQ(s16, (std::vector<std::int16_t>{32767, -32768, 32767, -32768}));
    EXPECT_EQ(s32, (std::vector<std::int32_t>{INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN}));
    std::vector<float> same(4);
    convertSamples(in.data(), reinterpret_cast<std::byte*>(same.data()), 4,
                   AlsaSampleLayout::float32);
    // The float layout copies the bits without clipping, so 1.5 and -1.5 come through unchanged.
    EXPECT_EQ(same, in);
}

TEST(AlsaSampleConversion, LayoutFollowsTheStreamFormat) {
    // The 24 valid bits must not turn this into a 24-bit layout: the 4-byte container and its high
    // alignment lead back to s32.
    EXPECT_EQ(layoutOf(formatOf(AlsaSampleLayout::s32, 24, 44100, 2)), AlsaSampleLayout::s32);
    EXPECT_EQ(layoutOf(formatOf(AlsaSampleLayout::s24Low, 24, 44100, 2)), AlsaSampleLayout::s24Low);
    EXPECT_EQ(layoutOf(formatOf(AlsaSampleLayout::s24Packed, 24, 44100, 2)),
              AlsaSampleLayout::s24Packed);
    EXPECT_EQ(layoutOf(formatOf(AlsaSampleLayout::s16, 16, 44100, 2)), AlsaSampleLayout::s16);
    EXPECT_EQ(layoutOf(formatOf(AlsaSampleLayout::float32, 32, 44100, 2)),
              AlsaSampleLayout::float32);
    // The description, unlike the layout, follows the valid bits: 24, though the container has 32.
    EXPECT_EQ(formatOf(AlsaSampleLayout::s32, 24, 44100, 2).formatDescription(), "24-bit integer");
}

}  // namespace
}  // namespace quillet::playback
