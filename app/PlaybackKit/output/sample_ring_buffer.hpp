#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quillet::playback {

// A fixed-size, lock-free, single-producer single-consumer ring of 32-bit slots carrying
// interleaved samples from the feeder thread (the only writer) to the render callback (the only
// reader). A slot holds a float or, in integer mode, the bit pattern of a left-justified 32-bit
// integer sample; the ring copies words without interpreting them. Nothing allocates or locks
// after construction.
class SampleRingBuffer {
  public:
    // Allocates `capacity` zero-filled slots.
    explicit SampleRingBuffer(std::size_t capacity);

    SampleRingBuffer(const SampleRingBuffer&) = delete;
    SampleRingBuffer& operator=(const SampleRingBuffer&) = delete;

    // Producer only: copies min(space, count) samples in and returns that number.
    std::size_t write(const float* samples, std::size_t count);
    std::size_t write(const std::int32_t* samples, std::size_t count);

    // Consumer only: copies min(available, count) samples out and returns that number; the
    // destination past that number is left untouched.
    std::size_t read(float* destination, std::size_t count);
    std::size_t read(std::int32_t* destination, std::size_t count);

    // Discards everything buffered by moving the read index to the write index. It stores the
    // consumer's index, so it must not overlap a read (call it while no output renders).
    void reset();

    std::size_t available() const;
    std::size_t space() const;
    std::size_t capacity() const { return capacity_; }

  private:
    std::size_t writeWords(const std::uint32_t* words, std::size_t count);
    std::size_t readWords(std::uint32_t* words, std::size_t count);

    std::unique_ptr<std::uint32_t[]> storage_;
    std::size_t capacity_;
    std::atomic<std::uint64_t> writeIndex_{0};
    std::atomic<std::uint64_t> readIndex_{0};
};

}  // namespace quillet::playback
