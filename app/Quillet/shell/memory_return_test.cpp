#include "app/Quillet/shell/memory_return.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/Quillet/shell/process_memory_fixture.hpp"

namespace quillet::app {
namespace {

// Blocks of a megabyte, every other one freed while the others live on, after glibc has seen a
// large block freed (which makes it keep blocks up to that size in its arenas, where a freed one
// between live ones stays resident): once large blocks are released at once, each freed block
// goes back to the system.
TEST(MemoryReturn, LargeBlocksGoBackToTheSystemAsTheyAreFreed) {
    releaseLargeBlocksAtOnce();
    constexpr std::size_t kBlock = 1024 * 1024;
    constexpr int kBlocks = 64;
    // (Written to, so that the compiler keeps the blocks.)
    auto* large = static_cast<char*>(std::malloc(16 * kBlock));
    std::memset(large, 1, 16 * kBlock);
    std::free(large);
    std::vector<void*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(std::malloc(kBlock));
        std::memset(blocks.back(), 1, kBlock);
    }
    const double all = testing::memoryMiB("VmRSS");
    for (int i = 0; i < kBlocks; i += 2)
        std::free(blocks[std::size_t(i)]);
    EXPECT_LT(testing::memoryMiB("VmRSS"), all - kBlocks / 4);
    for (int i = 1; i < kBlocks; i += 2)
        std::free(blocks[std::size_t(i)]);
}

}  // namespace
}  // namespace quillet::app
