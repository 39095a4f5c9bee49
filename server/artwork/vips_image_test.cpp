#include "lib/vips/vips_image.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "formats/audio_fixture.hpp"
#include "server/artwork/artwork_store.hpp"

namespace quillet::vips {
namespace {

// Run-time compiled vector kernels are not safe to build from several threads with the liborc
// that Debian ships; renditions are made on many threads at once.
TEST(VipsImage, UsesNoRunTimeCompiledKernels) {
    formats::testing::TempDir dir;
    formats::testing::make_image(dir / "p.png", 40, 20);
    ASSERT_TRUE(read_header(formats::testing::read_file(dir / "p.png")));
    EXPECT_FALSE(vips_vector_isenabled());
}

TEST(VipsImage, StoresDifferentPicturesOnManyThreadsAtOnce) {
    formats::testing::TempDir dir;
    std::vector<formats::testing::Bytes> pictures;
    for (int i = 0; i < 16; ++i) {
        const auto path = dir / ("p" + std::to_string(i) + ".jpg");
        formats::testing::make_image(path, 700 + 10 * i, 500);
        pictures.push_back(formats::testing::read_file(path));
    }
    const artwork::ArtworkStore store(dir.path());
    std::vector<std::expected<artwork::StoredArtwork, artwork::Refusal>> stored(
        pictures.size(), std::unexpected(artwork::Refusal{}));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = t; i < pictures.size(); i += 8)
                stored[i] = store.store(pictures[i]);
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(stored[i]) << i;
        EXPECT_EQ(stored[i]->width, 700u + 10 * i);
    }
}

// Our Lanczos3 against libvips' own on pictures of smooth gradients, fine detail and hard edges,
// at the reductions the renditions use (with and without a box average first).
TEST(VipsImage, Lanczos3RenditionsDifferFromLibvipsByLessThanALevel) {
    formats::testing::TempDir dir;
    struct Case {
        std::string source;  // an ffmpeg lavfi picture source
        std::uint32_t width, height;
    };
    const Case cases[] = {
        {"testsrc=size=500x500", 300, 300},      {"mandelbrot=size=600x600", 300, 300},
        {"testsrc2=size=1600x1200", 300, 225},   {"testsrc2=size=1600x1200", 600, 450},
        {"testsrc2=size=1600x1200", 1200, 900},  {"testsrc2=size=2000x1000", 300, 150},
        {"mandelbrot=size=2000x1000", 300, 150}, {"mandelbrot=size=2000x1000", 1200, 600},
        {"smptehdbars=size=1280x720", 300, 169}, {"cellauto=size=900x1400:rule=110", 193, 300},
        {"testsrc=size=24x900", 8, 300},         {"testsrc=size=1000x30", 300, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " to " + std::to_string(c.width));
        const auto path = dir / "p.jpg";
        const std::string command = "ffmpeg -v error -y -f lavfi -i '" + c.source +
                                    "' -frames:v 1 -q:v 2 '" + path.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const auto bytes = formats::testing::read_file(path);
        const auto rgb = to_rgb8(*decode(bytes, std::uint64_t{1} << 30));
        ASSERT_TRUE(rgb);
        const auto ours = resize(*rgb, c.width, c.height);
        const auto theirs = resize_with_libvips(*rgb, c.width, c.height);
        ASSERT_TRUE(ours && theirs);
        ASSERT_EQ(ours->width(), c.width);
        ASSERT_EQ(ours->height(), c.height);
        ASSERT_EQ(theirs->width(), c.width);
        ASSERT_EQ(theirs->height(), c.height);
        const auto p = ours->bytes();
        const auto q = theirs->bytes();
        ASSERT_EQ(ours->bits_per_pixel(), 24u);
        ASSERT_EQ(p.size(), q.size());
        double difference[3] = {0, 0, 0};
        const std::size_t pixels = std::size_t{c.width} * c.height;
        for (std::size_t i = 0; i < pixels * 3; ++i)
            difference[i % 3] += std::abs(int{p[i]} - int{q[i]});
        for (const double d : difference)
            EXPECT_LT(d / static_cast<double>(pixels), 1.0);
    }
}

TEST(VipsImage, Lanczos3KeepsFlatColoursAndEdgeRows) {
    // A flat picture stays flat (the weights of every output pixel add up to one, the edges
    // included), and a one-pixel-high picture scales along its length only.
    formats::testing::TempDir dir;
    const auto path = dir / "flat.png";
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i color=c=0x3C8AD2:size=777x333 "
                           "-frames:v 1 '" +
                           path.string() + "'")
                              .c_str()),
              0);
    const auto rgb = to_rgb8(*decode(formats::testing::read_file(path), 1 << 24));
    ASSERT_TRUE(rgb);
    const auto* colour = rgb->bytes().data();
    for (const auto& [w, h] :
         {std::pair{300u, 129u}, std::pair{1u, 1u}, std::pair{777u, 1u}, std::pair{200u, 333u}}) {
        const auto scaled = resize(*rgb, w, h);
        ASSERT_TRUE(scaled);
        const auto p = scaled->bytes();
        ASSERT_EQ(p.size(), std::size_t{w} * h * 3);
        for (std::size_t i = 0; i < std::size_t{w} * h * 3; ++i)
            ASSERT_EQ(p[i], colour[i % 3]) << w << "x" << h << " at " << i;
    }
}

}  // namespace
}  // namespace quillet::vips
