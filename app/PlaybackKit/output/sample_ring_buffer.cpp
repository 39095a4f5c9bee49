/*
 * Moves 32-bit words between one writer and one reader using two indices that only grow. An index
 * modulo the capacity gives the slot and the difference of the two gives the fill, so full and
 * empty differ without a spare slot. Each side loads the other's index with acquire, copies, then
 * publishes its own with release; the typed overloads only cast pointers.
 */
#include "app/PlaybackKit/output/sample_ring_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace quillet::playback {

static_assert(sizeof(float) == sizeof(std::uint32_t));

// At least one slot, since the capacity is a divisor in every read and write.
SampleRingBuffer::SampleRingBuffer(std::size_t capacity)
    : storage_(std::make_unique<std::uint32_t[]>(std::max<std::size_t>(capacity, 1))),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

std::size_t SampleRingBuffer::writeWords(const std::uint32_t* words, std::size_t count) {
    const std::uint64_t w = writeIndex_.load(std::memory_order_relaxed);
    // This index may already be out of date, but it only grows, so the free space can be
    // underestimated and never overestimated.
    const std::uint64_t r = readIndex_.load(std::memory_order_acquire);
    const std::size_t n = std::min<std::size_t>(capacity_ - static_cast<std::size_t>(w - r), count);
    const std::size_t start = static_cast<std::size_t>(w % capacity_);
    // Splits the copy at the end of storage. With capacity 5, write index 4, read index 3 and four
    // samples, one goes to slot 4 and three to slots 0 to 2.
    const std::size_t first = std::min(n, capacity_ - start);
    std::memcpy(storage_.get() + start, words, first * sizeof(std::uint32_t));
    std::memcpy(storage_.get(), words + first, (n - first) * sizeof(std::uint32_t));
    // Stored after the copies: a reader that sees the new index also sees the samples.
    writeIndex_.store(w + n, std::memory_order_release);
    return n;
}

std::size_t SampleRingBuffer::readWords(std::uint32_t* words, std::size_t count) {
    const std::uint64_t r = readIndex_.load(std::memory_order_relaxed);
    const std::uint64_t w = writeIndex_.load(std::memory_order_acquire);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(w - r), count);
    const std::size_t start = static_cast<std::size_t>(r % capacity_);
    const std::size_t first = std::min(n, capacity_ - start);
    std::memcpy(words, storage_.get() + start, first * sizeof(std::uint32_t));
    std::memcpy(words + first, storage_.get(), (n - first) * sizeof(std::uint32_t));
    // Stored last, because it lets the writer overwrite these slots.
    readIndex_.store(r + n, std::memory_order_release);
    return n;
}

std::size_t SampleRingBuffer::write(const float* samples, std::size_t count) {
    return writeWords(reinterpret_cast<const std::uint32_t*>(samples), count);
}

std::size_t SampleRingBuffer::write(const std::int32_t* samples, std::size_t count) {
    return writeWords(reinterpret_cast<const std::uint32_t*>(samples), count);
}

std::size_t SampleRingBuffer::read(float* destination, std::size_t count) {
    return readWords(reinterpret_cast<std::uint32_t*>(destination), count);
}

std::size_t SampleRingBuffer::read(std::int32_t* destination, std::size_t count) {
    return readWords(reinterpret_cast<std::uint32_t*>(destination), count);
}

void SampleRingBuffer::reset() {
    readIndex_.store(writeIndex_.load(std::memory_order_acquire), std::memory_order_release);
}

std::size_t SampleRingBuffer::available() const {
    // The read index first: it never passes the write index loaded after it. The other side may
    // move in between, hence the clamp.
    const std::uint64_t r = readIndex_.load(std::memory_order_acquire);
    const std::uint64_t w = writeIndex_.load(std::memory_order_acquire);
    // With capacity 5, a read index loaded as 0 and a write index that has since reached 8 give 8,
    // clamped to 5. The clamp also keeps space() from wrapping below zero.
    return std::min(static_cast<std::size_t>(w - r), capacity_);
}

std::size_t SampleRingBuffer::space() const {
    return capacity_ - available();
}

}  // namespace quillet::playback
