#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/audio_fixture.hpp"
#include "lib/vips/vips_image.hpp"

// Common JPEGs are decoded and encoded by libjpeg-turbo directly rather than through libvips: the
// pixels must be exactly the ones libvips gives, and every other picture must fare as in libvips.
namespace quillet::vips {
namespace {

using formats::testing::Bytes;

Bytes ffmpeg_jpeg(const formats::testing::TempDir& dir, const std::string& source,
                  const std::string& pixel_format) {
    const auto path = dir / "p.jpg";
    const std::string command = "ffmpeg -v error -y -f lavfi -i '" + source +
                                "' -frames:v 1 -q:v 3 -pix_fmt " + pixel_format + " '" +
                                path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return formats::testing::read_file(path);
}

// The picture saved again by libvips with extra saver options (progressive, one band).
Bytes resaved_by_libvips(const Bytes& jpeg, bool progressive, bool grey) {
    auto decoded = decode_with_libvips(jpeg, std::uint64_t{1} << 30);
    EXPECT_TRUE(decoded);
    VipsImage* image = static_cast<VipsImage*>(decoded->handle());
    VipsImage* band = nullptr;
    if (grey) {
        EXPECT_EQ(vips_extract_band(image, &band, 0, nullptr), 0);
        image = band;
    }
    void* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(vips_jpegsave_buffer(image, &buffer, &length, "Q", 90, "interlace",
                                   progressive ? TRUE : FALSE, nullptr),
              0);
    if (band) g_object_unref(band);
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    Bytes out(data, data + length);
    g_free(buffer);
    return out;
}

// Whether both are missing, or both hold the same pixels in the same layout.
void expect_same_pixels(const std::optional<Image>& ours, const std::optional<Image>& theirs) {
    ASSERT_EQ(ours.has_value(), theirs.has_value());
    if (!ours) return;
    ASSERT_EQ(ours->width(), theirs->width());
    ASSERT_EQ(ours->height(), theirs->height());
    ASSERT_EQ(ours->bits_per_pixel(), theirs->bits_per_pixel());
    const auto a = ours->bytes();
    const auto b = theirs->bytes();
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0);
}

TEST(JpegTurbo, DecodesCommonJpegsToLibvipsPixels) {
    formats::testing::TempDir dir;
    struct Case {
        std::string source, pixel_format;
    };
    // Every chroma layout, sizes that are not whole blocks, and a one-pixel picture.
    const Case cases[] = {
        {"testsrc=size=500x500", "yuvj420p"},    {"testsrc2=size=333x17", "yuvj420p"},
        {"mandelbrot=size=257x301", "yuvj422p"}, {"testsrc2=size=640x360", "yuvj444p"},
        {"testsrc=size=1x1", "yuvj420p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.pixel_format);
        const Bytes jpeg = ffmpeg_jpeg(dir, c.source, c.pixel_format);
        const auto ours = decode(jpeg, std::uint64_t{1} << 30);
        // Decoded without libvips.
        ASSERT_TRUE(ours && ours->rgb());
        const auto theirs = decode_with_libvips(jpeg, std::uint64_t{1} << 30);
        expect_same_pixels(ours, theirs);
        const auto header = read_header(jpeg);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->width, theirs->width());
        EXPECT_EQ(header->height, theirs->height());
        EXPECT_EQ(header->bands * header->bits_per_sample, theirs->bits_per_pixel());
        EXPECT_FALSE(header->has_alpha);
        EXPECT_EQ(header->decoded_bytes, theirs->bytes().size());
        SCOPED_TRACE("progressive");
        const Bytes progressive = resaved_by_libvips(jpeg, true, false);
        ASSERT_TRUE(decode(progressive, std::uint64_t{1} << 30)->rgb());
        expect_same_pixels(decode(progressive, std::uint64_t{1} << 30),
                           decode_with_libvips(progressive, std::uint64_t{1} << 30));
    }
}

TEST(JpegTurbo, OtherAndDamagedJpegsFareAsInLibvips) {
    formats::testing::TempDir dir;
    const Bytes jpeg = ffmpeg_jpeg(dir, "testsrc2=size=400x300", "yuvj420p");
    Bytes garbage_inside = jpeg;
    for (std::size_t i = garbage_inside.size() / 2; i < garbage_inside.size() / 2 + 64; ++i)
        garbage_inside[i] = static_cast<std::uint8_t>(i * 37);
    const std::pair<std::string, Bytes> cases[] = {
        {"greyscale", resaved_by_libvips(jpeg, false, true)},
        {"cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)},
        {"header only", Bytes(jpeg.begin(), jpeg.begin() + 200)},
        {"garbage inside", garbage_inside},
        {"start of image only", Bytes{0xFF, 0xD8, 0xFF}},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        expect_same_pixels(decode(bytes, std::uint64_t{1} << 30),
                           decode_with_libvips(bytes, std::uint64_t{1} << 30));
    }
    // The memory limit counts as before: 400 × 300 × 3 bytes.
    EXPECT_TRUE(decode(jpeg, 360000));
    EXPECT_FALSE(decode(jpeg, 359999));
}

TEST(JpegTurbo, EncodesAsLibvipsDoes) {
    formats::testing::TempDir dir;
    // Quality 90 and up keeps full chroma, below it chroma is halved both ways.
    for (const int quality : {88, 90, 95}) {
        for (const auto* source : {"testsrc2=size=600x600", "mandelbrot=size=301x155"}) {
            SCOPED_TRACE(std::string(source) + " at " + std::to_string(quality));
            const auto rgb = to_rgb8(*decode(ffmpeg_jpeg(dir, source, "yuvj444p"), 1 << 30));
            ASSERT_TRUE(rgb);
            const auto ours = encode_jpeg(*rgb, quality);
            const auto theirs = encode_jpeg_with_libvips(*rgb, quality);
            ASSERT_TRUE(ours && theirs);
            EXPECT_EQ(*ours, *theirs);
        }
    }
}

}  // namespace
}  // namespace quillet::vips
