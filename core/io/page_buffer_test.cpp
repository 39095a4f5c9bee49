#include "core/io/page_buffer.hpp"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::io {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// The process's resident memory now, in bytes.
std::size_t resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    }
    ADD_FAILURE() << "no VmRSS";
    return 0;
}

// The heap as quillet-server sets it up: freed blocks of up to 32 MiB stay with it.
void keep_freed_memory_as_the_server_does() {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

// A 24 MiB buffer filled and freed on a thread of its own, as a scan reader does with a picture:
// once it is freed its memory is the system's again. (A heap block of that size would stay
// resident with the thread's heap.)
TEST(PageBuffer, ItsMemoryGoesBackWhenItIsFreed) {
    keep_freed_memory_as_the_server_does();
    std::size_t before = 0;
    std::size_t filled = 0;
    std::size_t after = 0;
    std::thread([&] {
        before = resident();
        {
            PageBuffer buffer(24 * kMiB);
            std::fill_n(buffer.data(), buffer.size(), std::uint8_t{1});
            filled = resident();
        }
        after = resident();
    }).join();
    EXPECT_GT(filled, before + 20 * kMiB);
    EXPECT_LT(after, before + 4 * kMiB) << "filled " << filled / kMiB << " MiB, freed "
                                        << after / kMiB << " MiB, before " << before / kMiB;

    // Small buffers come from the heap, mapped ones start as zeros; all hold what is written.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, PageBuffer::kMappedBytes - 1, PageBuffer::kMappedBytes}) {
        PageBuffer buffer(size);
        EXPECT_EQ(buffer.size(), size);
        EXPECT_EQ(buffer.mapped(), size >= PageBuffer::kMappedBytes);
        if (buffer.mapped()) {
            EXPECT_TRUE(std::ranges::all_of(buffer.bytes(), [](std::uint8_t b) { return b == 0; }));
        }
        std::fill_n(buffer.data(), size, std::uint8_t{7});
        EXPECT_TRUE(std::ranges::all_of(buffer.bytes(), [](std::uint8_t b) { return b == 7; }));
    }
}

// The pages of a heap block handed back before the block is freed: they go at once, while the
// block is still allocated; the whole pages read as zeros, the partial pages at its ends keep
// their bytes (the heap keeps its own records right beside a block), and blocks under
// kMappedBytes are left alone.
TEST(PageBuffer, ReleasedPagesOfAHeapBlockGoAtOnceAndOnlyWholePages) {
    keep_freed_memory_as_the_server_does();
    std::thread([] {
        std::vector<std::uint8_t> block(24 * kMiB, 1);
        const std::size_t filled = resident();
        // From the second byte to the last but one: a heap block starts 16-byte aligned, so
        // neither end of this span is on a page boundary.
        release_pages(std::span(block).subspan(1, block.size() - 2));
        EXPECT_LT(resident(), filled - 20 * kMiB);
        EXPECT_EQ(block[block.size() / 2], 0);
        EXPECT_EQ(block[1], 1);
        EXPECT_EQ(block[block.size() - 2], 1);
        EXPECT_EQ(block.back(), 1);

        std::vector<std::uint8_t> small(PageBuffer::kMappedBytes - 1, 1);
        release_pages(small);
        EXPECT_TRUE(std::ranges::all_of(small, [](std::uint8_t b) { return b == 1; }));
    }).join();
}

}  // namespace
}  // namespace quillet::io
