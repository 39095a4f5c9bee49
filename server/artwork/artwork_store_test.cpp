#include "server/artwork/artwork_store.hpp"

#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include <malloc.h>

#include <gtest/gtest.h>
#include <vips/vips.h>

#include "core/io/page_buffer.hpp"
#include "formats/audio_fixture.hpp"
#include "lib/vips/vips_image.hpp"
#include "server/artwork/crafted_pictures.hpp"

namespace quillet::artwork {
namespace {

using formats::testing::quote;
using formats::testing::run;

// Codec and size of a picture file as ffprobe sees it: "mjpeg 300x150".
std::string probe(const std::filesystem::path& path) {
    std::string out =
        run("ffprobe -v error -show_entries stream=codec_name,width,height "
            "-of csv=p=0:s=x " +
            quote(path.string()));
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    const auto x = out.find('x');
    return out.substr(0, x) + " " + out.substr(x + 1);
}

class ArtworkStoreTest : public ::testing::Test {
  protected:
    ArtworkStoreTest() : store(dir.path() / "artwork") {
        std::filesystem::create_directories(store.folder());
    }
    std::size_t files_in_store() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(store.folder()),
                          std::filesystem::directory_iterator()));
    }
    formats::testing::TempDir dir;
    ArtworkStore store;
};

TEST_F(ArtworkStoreTest, HashIsTheFirst32DigitsOfBlake3) {
    formats::testing::make_image(dir / "p.png", 20, 20);
    const std::string expected =
        run("b3sum --no-names " + quote((dir / "p.png").string())).substr(0, 32);
    EXPECT_EQ(ArtworkStore::hash(formats::testing::read_file(dir / "p.png")), expected);
}

TEST_F(ArtworkStoreTest, RenditionsAreScaledDownNeverUp) {
    struct Case {
        std::string file;
        int width;
        int height;
        std::vector<std::string> renditions;
    };
    const std::vector<Case> cases = {
        {"wide.png", 2000, 1000, {"mjpeg 300x150", "mjpeg 600x300", "mjpeg 1200x600"}},
        {"square.jpg", 500, 500, {"mjpeg 300x300", "mjpeg 500x500", "mjpeg 500x500"}},
        {"tall.jpg", 333, 1001, {"mjpeg 100x300", "mjpeg 200x600", "mjpeg 333x1001"}},
        {"tiny.png", 40, 30, {"mjpeg 40x30", "mjpeg 40x30", "mjpeg 40x30"}},
        {"line.png", 3000, 2, {"mjpeg 300x1", "mjpeg 600x1", "mjpeg 1200x1"}},
    };
    for (const auto& c : cases) {
        formats::testing::make_image(dir / c.file, c.width, c.height);
        const auto stored = store.store(formats::testing::read_file(dir / c.file));
        ASSERT_TRUE(stored.has_value()) << c.file;
        EXPECT_EQ(stored->width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(stored->height, static_cast<std::uint32_t>(c.height));
        const std::uint32_t sizes[] = {300, 600, 1200};
        for (int i = 0; i < 3; ++i) {
            const auto path = store.path_for(stored->hash, sizes[i]);
            ASSERT_TRUE(path.has_value()) << c.file;
            EXPECT_EQ(path->filename(), stored->hash + "_" + std::to_string(sizes[i]) + ".jpg");
            EXPECT_EQ(probe(*path), c.renditions[i]) << c.file;
        }
    }
    // No temporary file stays behind.
    for (const auto& entry : std::filesystem::directory_iterator(store.folder())) {
        EXPECT_EQ(entry.path().extension(), ".jpg");
    }
}

TEST_F(ArtworkStoreTest, DeepAndTransparentPicturesBecome8BitRgb) {
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=700x400 -frames:v 1 -pix_fmt rgba64be " +
        quote((dir / "deep.png").string()));
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=64x64 -frames:v 1 -pix_fmt gray " +
        quote((dir / "grey.png").string()));
    const auto header = vips::read_header(formats::testing::read_file(dir / "deep.png"));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->bits_per_sample, 16u);
    EXPECT_TRUE(header->has_alpha);
    EXPECT_EQ(header->bands, 4u);
    for (const char* file : {"deep.png", "grey.png"}) {
        const auto stored = store.store(formats::testing::read_file(dir / file));
        ASSERT_TRUE(stored.has_value()) << file;
        const auto path = store.path_for(stored->hash, 600);
        ASSERT_TRUE(path.has_value());
        const std::string pixels = run(
            "ffprobe -v error -show_entries stream=pix_fmt -of csv=p=0 " + quote(path->string()));
        EXPECT_EQ(pixels, "yuvj420p\n") << file;  // a colour JPEG
    }
}

TEST_F(ArtworkStoreTest, UnusablePicturesGiveNothingAndNoFiles) {
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=50x50 -frames:v 1 " +
        quote((dir / "p.gif").string()));
    run("ffmpeg -v error -y -f lavfi -i testsrc=size=50x50 -frames:v 1 -c:v libwebp " +
        quote((dir / "p.webp").string()));
    formats::testing::make_image(dir / "good.jpg", 400, 400);
    auto truncated = formats::testing::read_file(dir / "good.jpg");
    truncated.resize(truncated.size() / 2);
    // Marker structure destroyed right after the start-of-image marker. (Damage that the
    // decoder only warns about, inside the entropy-coded data, still gives a usable picture.)
    auto corrupt = formats::testing::read_file(dir / "good.jpg");
    std::fill(corrupt.begin() + 3, corrupt.begin() + 40, 0);
    // A PNG header announcing 100000 x 100000 RGBA pixels (40 GB decoded).
    const std::string huge = formats::testing::python(
        "import struct, zlib, sys\n"
        "ihdr = struct.pack('>IIBBBBB', 100000, 100000, 8, 6, 0, 0, 0)\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', "
        "zlib.crc32(t + d))\n"
        "data = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', "
        "zlib.compress(b'\\0' * 100)) + chunk(b'IEND', b'')\n"
        "sys.stdout.write(data.hex())\n");
    std::vector<formats::testing::Bytes> inputs = {formats::testing::read_file(dir / "p.gif"),
                                                   formats::testing::read_file(dir / "p.webp"),
                                                   formats::testing::Bytes{'n', 'o', 't'},
                                                   formats::testing::Bytes{},
                                                   truncated,
                                                   corrupt,
                                                   formats::testing::Bytes{0xFF, 0xD8, 0xFF}};
    formats::testing::Bytes huge_png;
    for (std::size_t i = 0; i + 1 < huge.size(); i += 2) {
        huge_png.push_back(static_cast<std::uint8_t>(std::stoi(huge.substr(i, 2), nullptr, 16)));
    }
    inputs.push_back(huge_png);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_FALSE(store.store(inputs[i]).has_value()) << i;
    }
    EXPECT_EQ(files_in_store(), 0u);
}

TEST_F(ArtworkStoreTest, StoredPicturesAreNotWrittenAgain) {
    // A JPEG's header is read without libvips, a PNG's through it.
    for (const auto* name : {"a.jpg", "a.png"}) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(store.folder());
        std::filesystem::create_directories(store.folder());
        formats::testing::make_image(dir / name, 800, 600);
        const auto bytes = formats::testing::read_file(dir / name);
        const auto first = store.store(bytes);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->width, 800u);
        EXPECT_EQ(first->height, 600u);
        EXPECT_EQ(files_in_store(), 3u);
        // The same bytes from another track: the same hash and the same set.
        std::filesystem::remove(store.folder() / (first->hash + "_300.jpg"));
        const auto second = store.store(bytes);
        EXPECT_EQ(second, first);
        EXPECT_EQ(files_in_store(), 2u);  // nothing was written: the 1200 rendition marks the set
        // Without the 1200 rendition the set is written again.
        std::filesystem::remove(store.folder() / (first->hash + "_1200.jpg"));
        EXPECT_EQ(store.store(bytes), first);
        EXPECT_EQ(files_in_store(), 3u);
    }
}

TEST_F(ArtworkStoreTest, ConcurrentStoresOfOnePictureLeaveWholeRenditions) {
    formats::testing::make_image(dir / "a.jpg", 1500, 1000);
    const auto bytes = formats::testing::read_file(dir / "a.jpg");
    std::vector<std::expected<StoredArtwork, Refusal>> results(8, std::unexpected(Refusal{}));
    {
        std::vector<std::jthread> threads;
        for (auto& result : results) {
            threads.emplace_back([&] { result = store.store(bytes); });
        }
    }
    for (const auto& result : results)
        EXPECT_EQ(result, results[0]);
    ASSERT_TRUE(results[0].has_value());
    EXPECT_EQ(files_in_store(), 3u);  // no temporary file left behind
    EXPECT_EQ(probe(*store.path_for(results[0]->hash, 1200)), "mjpeg 1200x800");
    EXPECT_EQ(probe(*store.path_for(results[0]->hash, 300)), "mjpeg 300x200");
}

TEST_F(ArtworkStoreTest, UnwritableFolderGivesNothing) {
    ArtworkStore missing(dir.path() / "no-such-folder");
    formats::testing::make_image(dir / "a.png", 10, 10);
    EXPECT_FALSE(missing.store(formats::testing::read_file(dir / "a.png")).has_value());
}

TEST_F(ArtworkStoreTest, PathForChoosesTheRendition) {
    const std::string hash = "0123456789abcdef0123456789abcdef";
    for (const int size : {300, 600, 1200}) {
        formats::testing::write_file(store.folder() / (hash + "_" + std::to_string(size) + ".jpg"),
                                     {1});
    }
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "300"}, {300, "300"}, {301, "600"}, {600, "600"}, {601, "1200"}, {5000, "1200"}};
    for (const auto& [size, rendition] : cases) {
        const auto path = store.path_for(hash, size);
        ASSERT_TRUE(path.has_value()) << size;
        EXPECT_EQ(path->filename(), hash + "_" + rendition + ".jpg");
    }
    EXPECT_FALSE(store.path_for(hash.substr(1), 300).has_value());
    EXPECT_FALSE(store.path_for("0123456789abcdef0123456789abcdeg", 300).has_value());
    EXPECT_FALSE(store.path_for("../../../../etc/passwd0123456789", 300).has_value());
    EXPECT_FALSE(store.path_for("0123456789ABCDEF0123456789ABCDEF", 300).has_value());
    EXPECT_FALSE(store.path_for("ffffffffffffffffffffffffffffffff", 300).has_value());
}

// The picture made 8-bit sRGB by libvips' own pipeline and copy into memory, as the store made
// it before it computed pictures on its own thread.
std::optional<vips::Image> rgb8_by_libvips(const formats::testing::Bytes& bytes) {
    if (vips::decodes_without_libvips(bytes)) return vips::decode(bytes, std::uint64_t{1} << 30);
    const auto decoded = vips::decode_with_libvips(bytes, std::uint64_t{1} << 30);
    EXPECT_TRUE(decoded);
    if (!decoded) return std::nullopt;
    auto* image = static_cast<VipsImage*>(decoded->handle());
    VipsImage* steps[4] = {};
    EXPECT_EQ(vips_colourspace(image, &steps[0], VIPS_INTERPRETATION_sRGB, nullptr), 0);
    EXPECT_EQ(vips_extract_band(steps[0], &steps[1], 0, "n", 3, nullptr), 0);
    EXPECT_EQ(vips_cast_uchar(steps[1], &steps[2], nullptr), 0);
    steps[3] = vips_image_copy_memory(steps[2]);
    for (int i = 0; i < 3; ++i)
        g_object_unref(steps[i]);
    return vips::Image(steps[3]);
}

// The renditions as the store made them when it made every picture 8-bit RGB as a whole before
// scaling it: the whole picture decoded, converted, then scaled for each size.
std::vector<formats::testing::Bytes> renditions_made_rgb_first(
    const formats::testing::Bytes& bytes) {
    std::vector<formats::testing::Bytes> out;
    const auto rgb = rgb8_by_libvips(bytes);
    EXPECT_TRUE(rgb);
    if (!rgb) return out;
    const std::uint32_t width = rgb->width();
    const std::uint32_t height = rgb->height();
    for (const std::uint32_t size : {300u, 600u, 1200u}) {
        std::optional<vips::Image> scaled;
        if (std::max(width, height) > size) {
            const auto side = [&](std::uint32_t shorter, std::uint32_t longer) {
                return std::max<std::uint32_t>(
                    1, static_cast<std::uint32_t>(std::lround(double(shorter) * size / longer)));
            };
            scaled = width >= height ? vips::resize(*rgb, size, side(height, width))
                                     : vips::resize(*rgb, side(width, height), size);
        }
        out.push_back(*vips::encode_jpeg(scaled ? *scaled : *rgb, kJpegQuality));
    }
    return out;
}

// Pictures whose samples the scaler takes as they are (8-bit grey or RGB, with or without alpha)
// are scaled first and made RGB after, which takes less memory: their renditions are byte for
// byte the ones made RGB first, as for every other kind.
TEST_F(ArtworkStoreTest, RenditionsAreThoseOfThePictureMadeRgbFirst) {
    const auto ffmpeg = [&](const std::string& name, const std::string& size,
                            const std::string& pixels) {
        run("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + " -frames:v 1 -pix_fmt " +
            pixels + " " + quote((dir / name).string()));
        return dir / name;
    };
    const std::vector<std::filesystem::path> pictures = {
        ffmpeg("grey.png", "1500x1000", "gray"),     ffmpeg("grey-alpha.png", "1000x1500", "ya8"),
        ffmpeg("rgba.png", "1500x999", "rgba"),      ffmpeg("rgb.png", "1201x700", "rgb24"),
        ffmpeg("deep.png", "1500x1000", "rgba64be"), ffmpeg("small-grey.png", "500x400", "gray"),
        ffmpeg("grey.jpg", "1500x1000", "gray"),     ffmpeg("colour.jpg", "1500x1000", "yuvj420p"),
    };
    std::vector<std::filesystem::path> all = pictures;
    run("convert -size 1400x900 gradient:red-blue -colorspace CMYK " +
        quote((dir / "cmyk.jpg").string()));
    all.push_back(dir / "cmyk.jpg");
    // With a colour profile, which the conversion follows.
    run("convert -size 900x1300 gradient:yellow-green -colorspace CMYK -profile "
        "/usr/share/color/icc/ghostscript/default_cmyk.icc " +
        quote((dir / "cmyk-profile.jpg").string()));
    all.push_back(dir / "cmyk-profile.jpg");
    for (const auto& path : all) {
        SCOPED_TRACE(path.filename().string());
        const auto bytes = formats::testing::read_file(path);
        const auto stored = store.store(bytes);
        ASSERT_TRUE(stored) << stored.error().reason;
        const auto expected = renditions_made_rgb_first(bytes);
        ASSERT_EQ(expected.size(), 3u);
        const std::uint32_t sizes[] = {300, 600, 1200};
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(formats::testing::read_file(*store.path_for(stored->hash, sizes[i])) ==
                        expected[i])
                << sizes[i];
        }
    }
}

std::uint64_t status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(key)) return std::stoull(line.substr(key.size())) * 1024;
    }
    ADD_FAILURE() << "no " << key;
    return 0;
}

// The most this process held beyond what it holds now, while `work` ran. Memory freed before
// is given back to the system first, so that the work cannot take it unseen, and every large
// block is mapped on its own, so that it is given back when freed (glibc otherwise raises the
// size from which it does so to the largest block freed, and keeps smaller ones for reuse).
template <class Work>
std::uint64_t memory_taken_by(Work&& work) {
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const std::uint64_t before = status_bytes("VmRSS:");
    work();
    return status_bytes("VmHWM:") - before;
}

// Pictures whose decoding just fits the limit, but not with what the store makes of them: a JPEG
// is decoded at a reduced size (DCT scaling) into renditions of the sizes of the whole picture, a
// greyscale PNG is scaled before it is made RGB when that leaves room, and refused when not.
// Either way the work stays within the limit.
TEST_F(ArtworkStoreTest, AllOfAPicturesWorkStaysWithinTheLimit) {
    using testing::uniform_jpeg;
    using testing::uniform_png;
    constexpr std::uint64_t kMiB = 1 << 20;
    const struct {
        std::string name;
        formats::testing::Bytes bytes;
        std::uint64_t room;  // in the limit beside the decoding
        bool made;
    } cases[] = {
        {"YCbCr", uniform_jpeg({.width = 6000, .height = 4000}), kMiB, true},
        {"YCbCr progressive", uniform_jpeg({.width = 6000, .height = 4000, .progressive = true}),
         kMiB, true},
        {"grey JPEG", uniform_jpeg({.width = 4000, .height = 6000, .components = 1}), kMiB, true},
        {"CMYK", uniform_jpeg({.width = 6000, .height = 4000, .components = 4}), kMiB, true},
        // Its RGB copy would take 72 MB, its renditions made grey about 15 MB.
        {"grey PNG", uniform_png({.width = 6000, .height = 4000, .colour = "grey"}), 20 * kMiB,
         true},
        {"grey PNG without room", uniform_png({.width = 6000, .height = 4000, .colour = "grey"}),
         kMiB, false},
        {"16-bit RGB PNG", uniform_png({.width = 4000, .height = 3000, .depth = 16}), 20 * kMiB,
         false},
    };
    // libvips is loaded, and its first work done, before anything is measured.
    formats::testing::make_image(dir / "warm.png", 64, 64);
    ASSERT_TRUE(store.store(formats::testing::read_file(dir / "warm.png")));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t limit = *vips::PictureDecoder(c.bytes).memory() + c.room;
        const ArtworkStore tight(dir / c.name, PictureLimits{.memory = limit});
        std::filesystem::create_directories(tight.folder());
        std::expected<StoredArtwork, Refusal> stored;
        const std::uint64_t taken = memory_taken_by([&] { stored = tight.store(c.bytes); });
        EXPECT_LE(taken, limit) << taken / kMiB << " MiB of " << limit / kMiB;
        ASSERT_EQ(stored.has_value(), c.made) << (stored ? "" : stored.error().reason);
        if (!stored) {
            EXPECT_TRUE(stored.error().reason.starts_with("making its covers needs"))
                << stored.error().reason;
            continue;
        }
        EXPECT_EQ(stored->width, c.name == "grey JPEG" ? 4000u : 6000u);
        const bool wide = stored->width > stored->height;
        for (const std::uint32_t size : {300u, 600u, 1200u}) {
            const std::uint32_t shorter = size * 2 / 3;
            EXPECT_EQ(probe(*tight.path_for(stored->hash, size)),
                      "mjpeg " + std::to_string(wide ? size : shorter) + "x" +
                          std::to_string(wide ? shorter : size));
        }
    }
}

// What storing a picture took goes back to the system once it is stored: the decoded pixels, the
// coefficients of a progressive picture, libvips' decoding of a PNG, the scaler's buffers. Each is
// stored on a thread of its own with the server's heap, which keeps freed blocks of up to 32 MiB
// with the thread that freed them (server_main.cpp); what stays is what heap blocks under the size
// a PageBuffer maps for itself held.
TEST_F(ArtworkStoreTest, APicturesWorkGoesBackToTheSystemOnceItIsStored) {
    using testing::uniform_jpeg;
    using testing::uniform_png;
    constexpr std::uint64_t kMiB = 1 << 20;
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const struct {
        std::string name;
        formats::testing::Bytes bytes;
    } cases[] = {
        // 25 MB of pixels.
        {"YCbCr", uniform_jpeg({.width = 3000, .height = 2800})},
        // 24 MB of coefficients, 12 MB of pixels.
        {"YCbCr progressive", uniform_jpeg({.width = 2000, .height = 2000, .progressive = true})},
        // 17 MB for the box average ahead of the largest rendition.
        {"large YCbCr", uniform_jpeg({.width = 4800, .height = 4800})},
        // 22 MB decoded by libvips, in strips of a few megabytes.
        {"RGB PNG", uniform_png({.width = 1200, .height = 6000})},
    };
    // libvips is loaded, and its first work done, before anything is measured.
    formats::testing::make_image(dir / "warm.png", 64, 64);
    ASSERT_TRUE(store.store(formats::testing::read_file(dir / "warm.png")));
    for (const auto& c : cases) {
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        std::thread([&] {
            before = status_bytes("VmRSS:");
            EXPECT_TRUE(store.store(c.bytes)) << c.name;
            after = status_bytes("VmRSS:");
        }).join();
        EXPECT_LT(after, before + 2 * io::PageBuffer::kMappedBytes)
            << c.name << ": " << (after - before) / kMiB << " MiB kept";
    }
}

// A picture's file is in memory all the while its covers are made (a FLAC file's picture can be
// 16 MB): it counts with the work. The same picture with 8 MiB of comments that no decoder reads
// needs 8 MiB more, and a limit that its work alone would fit refuses it.
TEST_F(ArtworkStoreTest, ThePictureFileCountsWithItsWork) {
    using testing::uniform_jpeg;
    constexpr std::uint64_t kMiB = 1 << 20;
    const auto plain = uniform_jpeg({.width = 2000, .height = 2000});
    const auto padded = uniform_jpeg({.width = 2000, .height = 2000, .pad_bytes = 8 * kMiB});
    ASSERT_GT(padded.size(), 8 * kMiB);
    // What each needs, as a limit just above its decoding says when it refuses it.
    const auto needs = [&](const formats::testing::Bytes& picture) -> std::uint64_t {
        const ArtworkStore tight(dir / "tight",
                                 PictureLimits{.memory = *vips::PictureDecoder(picture).memory()});
        const auto refused = tight.store(picture);
        EXPECT_FALSE(refused);
        if (refused) return 0;
        const std::string& reason = refused.error().reason;
        EXPECT_TRUE(reason.starts_with("making its covers needs ")) << reason;
        return std::stoull(reason.substr(std::string("making its covers needs ").size()));
    };
    const std::uint64_t plain_needs = needs(plain);
    EXPECT_EQ(needs(padded), plain_needs + 8);

    std::filesystem::create_directories(dir / "fits");
    const ArtworkStore fits(dir / "fits", PictureLimits{.memory = plain_needs * kMiB});
    EXPECT_TRUE(fits.store(plain));
    const auto refused = fits.store(padded);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().reason, "making its covers needs " + std::to_string(plain_needs + 8) +
                                          " MiB, more than the " + std::to_string(plain_needs) +
                                          " MiB a picture may take");
}

// Pictures stored on several threads at once take no more than the limit together, however many
// processors run the threads: each waits until the ones before it leave room.
TEST_F(ArtworkStoreTest, PicturesStoredTogetherStayWithinTheLimit) {
    std::vector<formats::testing::Bytes> pictures;
    for (std::uint32_t i = 0; i < 4; ++i)
        pictures.push_back(testing::uniform_jpeg({.width = 3000 + i, .height = 3000}));
    // Each needs about 40 MB: two do not fit.
    const std::uint64_t limit = std::uint64_t{64} << 20;
    const ArtworkStore tight(store.folder(), PictureLimits{.memory = limit});
    ASSERT_TRUE(tight.store(testing::uniform_jpeg({.width = 64, .height = 64})));
    std::vector<bool> made(pictures.size());
    const std::uint64_t taken = memory_taken_by([&] {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < pictures.size(); ++i)
            threads.emplace_back([&, i] { made[i] = tight.store(pictures[i]).has_value(); });
    });
    EXPECT_LE(taken, limit) << (taken >> 20) << " MiB";
    EXPECT_EQ(made, std::vector<bool>(pictures.size(), true));
}

// What a store refuses for the picture itself is remembered by hash and refused again at once;
// renditions that could not be written are tried again.
TEST_F(ArtworkStoreTest, RefusalsOfAPictureAreRemembered) {
    using testing::uniform_jpeg;
    formats::testing::make_image(dir / "a.jpg", 800, 600);
    const auto picture = formats::testing::read_file(dir / "a.jpg");
    const ArtworkStore hasty(store.folder(), PictureLimits{.time = std::chrono::milliseconds(0)});
    const auto late = hasty.store(picture);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().kind, Refusal::Kind::Picture);
    EXPECT_EQ(late.error().reason, "decoding it took more than 0 ms of processor time");
    EXPECT_FALSE(late.error().repeated);
    const auto again = hasty.store(picture);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().repeated);
    EXPECT_EQ(again.error().reason, late.error().reason);
    // Another store (another process) judges it afresh.
    EXPECT_TRUE(store.store(picture));

    const auto scans = uniform_jpeg({.width = 64, .height = 64, .progressive = true, .scans = 500});
    EXPECT_EQ(store.store(scans).error().reason,
              "it comes in 500 scans, more than the 100 a picture may have");
    EXPECT_TRUE(store.store(scans).error().repeated);

    const ArtworkStore unwritable(dir / "no-such-folder");
    formats::testing::make_image(dir / "b.png", 10, 10);
    const auto b = formats::testing::read_file(dir / "b.png");
    for (int i = 0; i < 2; ++i) {
        const auto unwritten = unwritable.store(b);
        ASSERT_FALSE(unwritten);
        EXPECT_EQ(unwritten.error().kind, Refusal::Kind::Write);
        EXPECT_FALSE(unwritten.error().repeated);
    }
}

TEST(FolderImage, PrefersCoverThenFolderThenFront) {
    struct Case {
        std::vector<std::string> files;
        std::optional<std::string> chosen;
    };
    const std::vector<Case> cases = {
        {{"Front.png", "folder.jpg"}, "folder.jpg"},
        {{"cover.gif", "albumart.jpg"}, std::nullopt},
        {{"cover.jpg.bak"}, std::nullopt},
        {{"cover.png", "cover.jpg", "cover.jpeg", "Cover.JPG", "front.jpg"}, "Cover.JPG"},
        {{"FOLDER.PNG", "front.jpeg"}, "FOLDER.PNG"},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        formats::testing::TempDir dir;
        for (const auto& f : c.files)
            formats::testing::write_file(dir / f, {1});
        const auto chosen = folder_image(dir.path());
        if (!c.chosen) {
            EXPECT_FALSE(chosen.has_value());
        } else {
            ASSERT_TRUE(chosen.has_value());
            EXPECT_EQ(chosen->filename(), *c.chosen);
        }
    }
    EXPECT_FALSE(folder_image("/no/such/folder").has_value());
}

}  // namespace
}  // namespace quillet::artwork
