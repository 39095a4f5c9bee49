#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Lanczos3 downscaling of 8-bit pixels with interleaved channels, in plain C++ that the compiler
// vectorises. It does what libvips' resize does for a reduction (a box average by a whole factor
// first when the reduction is 2 or more times the kernel's reach, then separable Lanczos3
// passes, vertical first, rounding to 8 bits between them) without libvips' run-time compiled
// kernels, which Debian's liborc cannot build from several threads at once.
namespace quillet::vips {

// `in` (in_height rows of in_width × channels bytes, no padding) scaled to exactly `width` by
// `height` into `out` (height rows of width × channels bytes). Each output side is at least 1
// and at most the input's.
void lanczos3(std::span<const std::uint8_t> in, std::uint32_t in_width, std::uint32_t in_height,
              std::uint32_t channels, std::span<std::uint8_t> out, std::uint32_t width,
              std::uint32_t height);

// The memory `lanczos3` takes for its work beside `in` and `out`, at most.
std::uint64_t lanczos3_memory(std::uint32_t in_width, std::uint32_t in_height,
                              std::uint32_t channels, std::uint32_t width, std::uint32_t height);

}  // namespace quillet::vips
