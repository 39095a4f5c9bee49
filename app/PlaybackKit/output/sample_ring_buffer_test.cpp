/*
 * Tests the ring first on one thread, for partial transfers, wrapping, integer words and reset,
 * and then with a real producer and consumer. Most cases write consecutive values, so a lost,
 * repeated or misplaced sample shows up as a wrong number.
 */
#include "app/PlaybackKit/output/sample_ring_buffer.hpp"

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::playback {
namespace {

// Consecutive values from `first`: ramp(4, 10) is 10, 11, 12, 13.
std::vector<float> ramp(std::size_t count, float first = 1.0f) {
    std::vector<float> values(count);
    std::iota(values.begin(), values.end(), first);
    return values;
}

TEST(SampleRingBuffer, NewRingReadsAsEmpty) {
    SampleRingBuffer ring(8);
    EXPECT_EQ(ring.available(), 0u);
    EXPECT_EQ(ring.space(), 8u);
    std::vector<float> out(8, -1.0f);
    EXPECT_EQ(ring.read(out.data(), 8), 0u);
    EXPECT_EQ(out, std::vector<float>(8, -1.0f)) << "an empty read leaves the destination alone";
}

TEST(SampleRingBuffer, WritesOnlyWhatFitsAndReadsOnlyWhatIsThere) {
    SampleRingBuffer ring(6);
    const auto in = ramp(10);
    EXPECT_EQ(ring.write(in.data(), 10), 6u);
    EXPECT_EQ(ring.space(), 0u);
    EXPECT_EQ(ring.write(in.data(), 3), 0u) << "a full ring takes nothing";

    std::vector<float> out(10, 0.0f);
    EXPECT_EQ(ring.read(out.data(), 4), 4u);
    // Asks for ten with two left. The result is the short count, and out[6] below must keep its
    // zero.
    EXPECT_EQ(ring.read(out.data() + 4, 10), 2u);
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 6), ramp(6));
    EXPECT_EQ(out[6], 0.0f);
}

// Four written and three read leave the value 4 in slot 3. The second write then fills the ring,
// and the last read takes slots 3 and 4 before continuing at slot 0.
TEST(SampleRingBuffer, WritesAndReadsAcrossTheEndWrapInOrder) {
    SampleRingBuffer ring(5);
    std::vector<float> out(5);
    const auto first = ramp(4);
    ring.write(first.data(), 4);
    ring.read(out.data(), 3);
    const auto second = ramp(4, 10.0f);  // slots 4, 0, 1, 2
    EXPECT_EQ(ring.write(second.data(), 4), 4u);
    EXPECT_EQ(ring.read(out.data(), 5), 5u);
    EXPECT_EQ(out, (std::vector<float>{4, 10, 11, 12, 13}));
}

TEST(SampleRingBuffer, IntegerWordsPassUnchanged) {
    SampleRingBuffer ring(4);
    // Read as floats, -1 and 0x7fffff00 would be NaNs, 0x00000001 a denormal and INT32_MIN
    // negative zero, so a copy that went through float values could alter them.
    const std::vector<std::int32_t> in = {INT32_MIN, -1, 0x7fffff00, 0x00000001};
    ring.write(in.data(), in.size());
    std::vector<std::int32_t> out(4);
    ring.read(out.data(), 4);
    EXPECT_EQ(out, in);
}

TEST(SampleRingBuffer, ResetDiscardsEverythingBuffered) {
    SampleRingBuffer ring(4);
    const auto in = ramp(3);
    ring.write(in.data(), 3);
    ring.reset();
    EXPECT_EQ(ring.available(), 0u);
    // The whole capacity is free again although the indices stand at 3, not 0.
    EXPECT_EQ(ring.space(), 4u);
    std::vector<float> out(4, 0.0f);
    EXPECT_EQ(ring.read(out.data(), 4), 0u);
}

// One producer and one consumer on two threads: every sample arrives once, in order.
TEST(SampleRingBuffer, ProducerAndConsumerThreadsSeeEverySampleInOrder) {
    constexpr std::uint32_t kTotal = 2'000'000;
    // Neither block size, 97 or 61, divides 1021, so the wrap falls at changing places inside the
    // blocks.
    SampleRingBuffer ring(1021);
    std::thread producer([&] {
        std::vector<std::int32_t> block(97);
        std::uint32_t next = 0;
        while (next < kTotal) {
            // The last block is shorter: 2,000,000 is 20,618 blocks of 97 and 54 more.
            const std::size_t count = std::min<std::size_t>(block.size(), kTotal - next);
            for (std::size_t i = 0; i < count; ++i)
                block[i] = static_cast<std::int32_t>(next + i);
            std::size_t done = 0;
            // A write may take only part of the block, or nothing while the ring is full, so the
            // rest is offered again until all of it is in.
            while (done < count)
                done += ring.write(block.data() + done, count - done);
            next += static_cast<std::uint32_t>(count);
        }
    });
    std::vector<std::int32_t> block(61);
    std::uint32_t expected = 0;
    bool inOrder = true;
    while (expected < kTotal) {
        // May be 0 when the reader is ahead; the loop then simply tries again.
        const std::size_t got = ring.read(block.data(), block.size());
        for (std::size_t i = 0; i < got; ++i) {
            // One flag is gathered and checked once at the end, instead of an assertion for each
            // of two million samples.
            inOrder = inOrder && block[i] == static_cast<std::int32_t>(expected);
            ++expected;
        }
    }
    // The producer has ended before the ring is checked, so both indices are at rest.
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.available(), 0u);
}

}  // namespace
}  // namespace quillet::playback
