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

// The picture saved by libvips with a restart marker every 4 blocks, then damaged just after the
// first `damaged` markers: each damaged stretch draws a warning of the codec, which then resumes
// at the next marker.
Bytes with_damaged_restarts(const Bytes& jpeg, std::size_t damaged) {
    auto decoded = decode_with_libvips(jpeg, std::uint64_t{1} << 30);
    EXPECT_TRUE(decoded);
    void* buffer = nullptr;
    std::size_t length = 0;
    EXPECT_EQ(vips_jpegsave_buffer(static_cast<VipsImage*>(decoded->handle()), &buffer, &length,
                                   "Q", 90, "restart_interval", 4, nullptr),
              0);
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    Bytes out(data, data + length);
    g_free(buffer);
    std::size_t done = 0;
    for (std::size_t i = 0; i + 16 < out.size() && done < damaged; ++i) {
        if (out[i] != 0xFF || out[i + 1] < 0xD0 || out[i + 1] > 0xD7) continue;
        out[i + 6] = 0xFF;  // an escaped 0xFF followed by a byte no code starts with
        out[i + 7] = 0x00;
        out[i + 8] = 0xFF;
        out[i + 9] = 0x00;
        ++done;
    }
    EXPECT_EQ(done, damaged);
    return out;
}

// Damaged JPEGs of the common kind are judged as libvips judges them, and decoded once: the ones
// it takes by libjpeg-turbo alone, to its pixels; the ones it refuses are refused.
TEST(JpegTurbo, OtherAndDamagedJpegsFareAsInLibvips) {
    formats::testing::TempDir dir;
    const Bytes jpeg = ffmpeg_jpeg(dir, "testsrc2=size=400x300", "yuvj420p");
    Bytes garbage_inside = jpeg;
    for (std::size_t i = garbage_inside.size() / 2; i < garbage_inside.size() / 2 + 64; ++i)
        garbage_inside[i] = static_cast<std::uint8_t>(i * 37);
    // A header that claims far more pixels than the data holds: the codec fills the rest.
    Bytes lying = jpeg;
    for (std::size_t i = 0; i + 9 < lying.size(); ++i) {
        if (lying[i] == 0xFF && lying[i + 1] == 0xC0) {
            lying[i + 5] = 0x0B;  // 3000 × 3000
            lying[i + 6] = 0xB8;
            lying[i + 7] = 0x0B;
            lying[i + 8] = 0xB8;
            break;
        }
    }
    // Garbage after the last row, where libvips stops reading.
    Bytes garbage_at_end(jpeg.begin(), jpeg.end() - 2);
    for (const std::uint8_t byte : {0xFF, 0xA9, 0x12, 0x34, 0xFF, 0xD9})
        garbage_at_end.push_back(byte);
    const struct {
        std::string name;
        Bytes bytes;
        bool taken;  // by libvips
    } cases[] = {
        {"greyscale", resaved_by_libvips(jpeg, false, true), true},
        {"cut in half", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), false},
        {"header only", Bytes(jpeg.begin(), jpeg.begin() + 200), false},
        {"garbage inside", garbage_inside, true},
        {"lying size", lying, true},
        {"garbage at the end", garbage_at_end, true},
        {"a few damaged restarts", with_damaged_restarts(jpeg, 5), true},
        {"40 damaged restarts", with_damaged_restarts(jpeg, 40), true},
        {"110 damaged restarts", with_damaged_restarts(jpeg, 110), false},
        {"start of image only", Bytes{0xFF, 0xD8, 0xFF}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto ours = decode(c.bytes, std::uint64_t{1} << 30);
        const auto theirs = decode_with_libvips(c.bytes, std::uint64_t{1} << 30);
        EXPECT_EQ(theirs.has_value(), c.taken);
        expect_same_pixels(ours, theirs);
        if (ours && c.name != "greyscale") {
            EXPECT_TRUE(ours->rgb()) << "decoded by libvips";
        }
    }
    // The memory limit counts all that decoding takes, libjpeg's buffers with the pixels
    // (400 × 300 × 3 bytes), and holds libjpeg to it.
    const auto memory = PictureDecoder(jpeg).memory();
    ASSERT_TRUE(memory);
    EXPECT_GT(*memory, 360000u);
    EXPECT_TRUE(decode(jpeg, *memory));
    EXPECT_FALSE(decode(jpeg, *memory - 1));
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
