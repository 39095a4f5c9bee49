#include "lib/vips/vips_image.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>
// After vips.h, which it needs.
#include <vips/vector.h>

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
    std::vector<std::optional<artwork::StoredArtwork>> stored(pictures.size());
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

}  // namespace
}  // namespace quillet::vips
