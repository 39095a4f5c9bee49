// What decoding a picture takes is judged from its header, before any of it is taken: the
// decoder's own buffers count with the pixels, and a picture that would be refused at the end of
// its data anyway is refused unread.
#include <gtest/gtest.h>
#include <vips/vips.h>

#include <chrono>
#include <string>
#include <vector>

#include "formats/audio_fixture.hpp"
#include "lib/vips/vips_image.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/artwork/crafted_pictures.hpp"

namespace quillet::artwork {
namespace {

using formats::testing::Bytes;
using testing::crafted_jpeg;
using testing::crafted_png;
using testing::uniform_jpeg;
using testing::uniform_png;

enum class Verdict {
    CutShort,     // refused whatever the memory
    OverLimit,    // judged to need more than the limit
    WithinLimit,  // judged to fit
};

std::string describe(const std::optional<std::uint64_t>& memory) {
    return memory ? std::to_string(*memory) : "nothing";
}

// Pictures of a few hundred bytes that claim many megapixels. Their pixels alone fit the limit
// where it says so; what the decoder holds beside them decides.
TEST(DecodeMemory, CraftedPicturesAreJudgedBeforeAnythingIsTaken) {
    const struct {
        std::string name;
        Bytes bytes;
        Verdict verdict;
    } cases[] = {
        // Pixels of 507 MB, and the coefficients of the whole picture (1 GB) beside them.
        {"progressive 4:4:4, 13000 x 13000", crafted_jpeg({.width = 13000, .height = 13000}),
         Verdict::OverLimit},
        // Pixels of 300 MB, and 600 MB of coefficients.
        {"progressive 4:4:4, 10000 x 10000", crafted_jpeg({.width = 10000, .height = 10000}),
         Verdict::OverLimit},
        {"baseline 4:4:4, 13000 x 13000",
         crafted_jpeg({.width = 13000, .height = 13000, .progressive = false}),
         Verdict::WithinLimit},
        {"progressive 4:2:0, 8000 x 8000, cut short",
         crafted_jpeg({.width = 8000, .height = 8000, .luma_h = 2, .luma_v = 2, .cut_short = true}),
         Verdict::CutShort},
        {"progressive 4:4:4, 8000 x 8000, cut short",
         crafted_jpeg({.width = 8000, .height = 8000, .cut_short = true}), Verdict::CutShort},
        // Decoded by libvips, through libjpeg all the same: pixels of 484 MB.
        {"CMYK progressive, 11000 x 11000",
         crafted_jpeg({.width = 11000, .height = 11000, .cmyk = true}), Verdict::OverLimit},
        {"CMYK baseline, 10000 x 10000",
         crafted_jpeg({.width = 10000, .height = 10000, .progressive = false, .cmyk = true}),
         Verdict::WithinLimit},
        {"CMYK progressive, 8000 x 8000, cut short",
         crafted_jpeg({.width = 8000, .height = 8000, .cmyk = true, .cut_short = true}),
         Verdict::CutShort},
        {"PNG, 60000 x 60000", crafted_png({.width = 60000, .height = 60000}), Verdict::OverLimit},
        // libvips decodes an interlaced picture whole into a buffer of its own first.
        {"interlaced PNG, RGBA, 11000 x 11000",
         crafted_png({.width = 11000, .height = 11000, .interlaced = true}), Verdict::OverLimit},
        {"PNG, RGBA, 10000 x 10000", crafted_png({.width = 10000, .height = 10000}),
         Verdict::WithinLimit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 2000u);
        const auto memory = vips::PictureDecoder(c.bytes).memory();
        switch (c.verdict) {
            case Verdict::CutShort:
                EXPECT_FALSE(memory) << describe(memory);
                break;
            case Verdict::OverLimit:
                EXPECT_TRUE(memory && *memory > kPictureMemoryLimit) << describe(memory);
                break;
            case Verdict::WithinLimit:
                EXPECT_TRUE(memory && *memory <= kPictureMemoryLimit) << describe(memory);
                break;
        }
        if (c.verdict != Verdict::WithinLimit) {
            EXPECT_FALSE(vips::decode(c.bytes, kPictureMemoryLimit));
        }
    }
}

// The store refuses a picture from the judgement of its decoding, before taking any of it.
// Nothing is written for any of them.
TEST(DecodeMemory, TheStoreRefusesWhatItsDecodingCannotHold) {
    formats::testing::TempDir dir;
    const ArtworkStore store(dir.path());
    const Bytes pictures[] = {
        crafted_jpeg({.width = 13000, .height = 13000}),
        crafted_jpeg({.width = 8000, .height = 8000, .luma_h = 2, .luma_v = 2, .cut_short = true}),
        crafted_jpeg({.width = 11000, .height = 11000, .cmyk = true}),
        crafted_jpeg({.width = 12000, .height = 12000, .progressive = false, .cmyk = true}),
        crafted_png({.width = 60000, .height = 60000}),
        crafted_png({.width = 11000, .height = 11000, .interlaced = true}),
    };
    for (const Bytes& picture : pictures)
        EXPECT_FALSE(store.store(picture));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// libjpeg is held to the judgement of what it takes: every sampling it accepts, at the widest a
// JPEG can be, decodes within it, as libvips decodes it.
TEST(DecodeMemory, EverySamplingDecodesWithinItsJudgement) {
    int tried = 0;
    for (const bool cmyk : {false, true}) {
        for (const bool progressive : {false, true}) {
            for (int h = 1; h <= 4; ++h) {
                for (int v = 1; v <= 4; ++v) {
                    // libjpeg takes at most ten blocks in one unit of the picture.
                    if (h * v + (cmyk ? 3 : 2) > 10) continue;
                    SCOPED_TRACE(std::to_string(h) + "x" + std::to_string(v) +
                                 (progressive ? " progressive" : "") + (cmyk ? " CMYK" : ""));
                    const Bytes bytes = crafted_jpeg({.width = 65500,
                                                      .height = 9,
                                                      .progressive = progressive,
                                                      .luma_h = h,
                                                      .luma_v = v,
                                                      .cmyk = cmyk});
                    const auto ours = vips::decode(bytes, 1 << 30);
                    ASSERT_TRUE(ours);
                    EXPECT_EQ(ours->rgb() != nullptr, !cmyk);
                    EXPECT_TRUE(vips::decode_with_libvips(bytes, 1 << 30));
                    // Reduced while decoded, within the same judgement, to the size judged.
                    for (const unsigned scale : {2u, 4u, 8u}) {
                        vips::PictureDecoder decoder(bytes);
                        const auto reduced = decoder.decode(scale);
                        ASSERT_TRUE(reduced) << "1/" << scale;
                        EXPECT_EQ(reduced->width(), decoder.width_at(scale));
                        EXPECT_EQ(reduced->height(), decoder.height_at(scale));
                        EXPECT_NEAR(reduced->width(), 65500.0 / scale, 1.0);
                        EXPECT_LT(*decoder.memory(scale), *decoder.memory());
                    }
                    ++tried;
                }
            }
        }
    }
    EXPECT_EQ(tried, 44);
}

// A real progressive picture, made by libvips from ffmpeg's test pattern.
Bytes progressive_picture(const formats::testing::TempDir& dir) {
    const auto path = dir / "p.jpg";
    formats::testing::make_image(path, 400, 300);
    auto decoded = vips::decode_with_libvips(formats::testing::read_file(path), 1 << 30);
    EXPECT_TRUE(decoded);
    void* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(vips_jpegsave_buffer(static_cast<VipsImage*>(decoded->handle()), &buffer, &length,
                                   "Q", 90, "interlace", TRUE, nullptr),
              0);
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    Bytes out(data, data + length);
    g_free(buffer);
    return out;
}

// Where the n-th scan (from 0) starts.
std::size_t scan_start(const Bytes& jpeg, int n) {
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA && n-- == 0) return i;
    }
    ADD_FAILURE() << "no such scan";
    return jpeg.size();
}

// A picture of several scans is read whole before its first row: one whose data ends before
// its end marker is refused unread, as libvips refuses it after reading it. The end marker is
// found as libjpeg finds it, past segments between the scans whatever bytes they hold.
TEST(DecodeMemory, APictureOfSeveralScansCutShortIsRefusedUnread) {
    formats::testing::TempDir dir;
    const Bytes whole = progressive_picture(dir);
    const Bytes comment = {0xFF, 0xFE, 0x00, 0x06, 0xFF, 0xD9, 0xFF, 0xD9};
    Bytes with_comment = whole;
    with_comment.insert(with_comment.begin() + static_cast<std::ptrdiff_t>(scan_start(whole, 2)),
                        comment.begin(), comment.end());
    Bytes garbage_at_end = whole;
    for (const std::uint8_t byte : {0x12, 0xFF, 0xD9, 0xFF})
        garbage_at_end.push_back(byte);
    const struct {
        std::string name;
        Bytes bytes;
        bool taken;
    } cases[] = {
        {"whole", whole, true},
        {"garbage after the end", garbage_at_end, true},
        {"an end marker inside a comment between scans", with_comment, true},
        {"without its end marker", Bytes(whole.begin(), whole.end() - 2), false},
        {"cut inside its third scan",
         Bytes(whole.begin(),
               whole.begin() + static_cast<std::ptrdiff_t>(scan_start(whole, 2) + 40)),
         false},
        {"cut after a comment holding an end marker",
         Bytes(with_comment.begin(),
               with_comment.begin() +
                   static_cast<std::ptrdiff_t>(scan_start(whole, 2) + comment.size() + 40)),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vips::decode_with_libvips(c.bytes, 1 << 30).has_value(), c.taken);
        EXPECT_EQ(vips::PictureDecoder(c.bytes).memory().has_value(), c.taken);
        const auto ours = vips::decode(c.bytes, 1 << 30);
        ASSERT_EQ(ours.has_value(), c.taken);
        if (ours) {
            EXPECT_TRUE(ours->rgb()) << "decoded by libvips";
        }
    }
}

// A progressive picture may come in any number of scans, and libjpeg reads each over all the
// blocks of its components before the first row, however little data it holds: a picture of a
// few kilobytes keeps a reader for seconds. More than kMaxScans are refused from the markers, on
// both decoders, before anything is decoded.
TEST(DecodeMemory, PicturesOfTooManyScansAreRefusedUnread) {
    const struct {
        std::string name;
        testing::UniformJpeg picture;
        bool taken;
    } cases[] = {
        {"YCbCr, 10 scans", {.width = 64, .height = 48, .progressive = true, .scans = 10}, true},
        {"YCbCr, 100 scans", {.width = 64, .height = 48, .progressive = true, .scans = 100}, true},
        {"YCbCr, 101 scans", {.width = 64, .height = 48, .progressive = true, .scans = 101}, false},
        {"YCbCr, 5000 scans",
         {.width = 9000,
          .height = 9000,
          .luma_h = 2,
          .luma_v = 2,
          .progressive = true,
          .scans = 5000},
         false},
        {"grey, 100 scans",
         {.width = 64, .height = 48, .components = 1, .progressive = true, .scans = 100},
         true},
        {"grey, 101 scans",
         {.width = 64, .height = 48, .components = 1, .progressive = true, .scans = 101},
         false},
        {"CMYK, 2000 scans",
         {.width = 64, .height = 48, .components = 4, .progressive = true, .scans = 2000},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = uniform_jpeg(c.picture);
        const vips::PictureDecoder decoder(bytes);
        EXPECT_EQ(decoder.scans(), c.picture.scans);
        EXPECT_EQ(decoder.unusable() == vips::Unusable::TooManyScans, !c.taken);
        EXPECT_EQ(decoder.memory().has_value(), c.taken);
        EXPECT_EQ(vips::decode(bytes, 1 << 30).has_value(), c.taken);
    }
    // The small ones are valid pictures, which libvips takes whatever their scans.
    EXPECT_TRUE(vips::decode_with_libvips(
        uniform_jpeg({.width = 64, .height = 48, .progressive = true, .scans = 101}), 1 << 30));
}

// Decoding stops once its work clock (the processor time of the decoding thread) has run out:
// libjpeg looks at it after rows of blocks it reads or decodes (also while it reads the scans of a
// progressive picture), libvips' work after each strip, also while it converts a picture's
// colours.
TEST(DecodeMemory, DecodingStopsWhenItsClockRunsOut) {
    const auto none = [] { return vips::WorkClock(std::chrono::nanoseconds(0)); };
    const vips::WorkClock plenty(std::chrono::minutes(5));
    const struct {
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"baseline YCbCr", uniform_jpeg({.width = 2000, .height = 2000})},
        {"progressive YCbCr", uniform_jpeg({.width = 2000, .height = 2000, .progressive = true})},
        {"grey", uniform_jpeg({.width = 2000, .height = 2000, .components = 1})},
        {"grey PNG", uniform_png({.width = 2000, .height = 2000, .colour = "grey"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto late = vips::PictureDecoder(c.bytes).decode(1, none());
        EXPECT_EQ(late                                     ? "decoded"
                  : late.error() == vips::DecodeStop::Late ? "late"
                                                           : "damaged",
                  std::string("late"));
        EXPECT_TRUE(vips::PictureDecoder(c.bytes).decode(1, plenty));
    }
    const Bytes cmyk = uniform_jpeg({.width = 2000, .height = 2000, .components = 4});
    const auto decoded = vips::PictureDecoder(cmyk).decode(1, plenty);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(vips::to_rgb8(*decoded, none()));
    EXPECT_TRUE(vips::to_rgb8(*decoded, plenty));
}

}  // namespace
}  // namespace quillet::artwork
