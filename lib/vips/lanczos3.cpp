#include "lib/vips/lanczos3.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/io/page_buffer.hpp"

namespace quillet::vips {

namespace {

// The taps of one output position: the first source index and one weight per tap.
struct Taps {
    std::vector<std::uint32_t> first;  // per output position
    std::vector<float> weights;        // per output position, `count` each
    std::uint32_t count = 0;
};

double lanczos3_at(double x) {
    if (x == 0) return 1;
    if (x <= -3 || x >= 3) return 0;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// The Lanczos3 taps that take `in` positions to `out` (out ≤ in), with centres aligned: output
// position i samples the source at (i + 0.5) × shrink − 0.5. `shrink` is in / out, except after
// a box average, where it stays the reduction of the original picture divided by the box's
// factor, so that the last of the averaged pixels (a block cut short) does not move every
// sample. The kernel is stretched by the reduction, and taps beyond the edges read the edge
// pixel.
Taps taps_for(std::uint32_t in, std::uint32_t out, double shrink) {
    const double reach = 3 * shrink;
    Taps taps;
    taps.count = static_cast<std::uint32_t>(std::ceil(2 * reach)) + 1;
    taps.first.resize(out);
    taps.weights.assign(static_cast<std::size_t>(out) * taps.count, 0.0F);
    std::vector<double> raw(taps.count);
    for (std::uint32_t i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * shrink - 0.5;
        const auto left = static_cast<std::int64_t>(std::floor(centre - reach)) + 1;
        double sum = 0;
        for (std::uint32_t k = 0; k < taps.count; ++k) {
            raw[k] = lanczos3_at((static_cast<double>(left + k) - centre) / shrink);
            sum += raw[k];
        }
        // Taps that fall outside the picture read the nearest edge pixel: their weights add to
        // the edge pixel's, so each source pixel has one weight.
        const auto last_index = static_cast<std::int64_t>(in) - 1;
        const std::int64_t base = std::clamp<std::int64_t>(left, 0, last_index);
        taps.first[i] = static_cast<std::uint32_t>(base);
        float* w = &taps.weights[static_cast<std::size_t>(i) * taps.count];
        for (std::uint32_t k = 0; k < taps.count; ++k) {
            const std::int64_t source = std::clamp<std::int64_t>(left + k, 0, last_index);
            w[source - base] += static_cast<float>(raw[k] / sum);
        }
    }
    return taps;
}

std::uint8_t to_byte(float value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5F, 0.0F, 255.0F));
}

// Output row `r` of a pass over rows of `length` bytes (`in_rows` of them) into `target`;
// `sum` holds `length` floats of scratch.
// Also built for AVX2, chosen at load time where the processor has it: eight floats per step
// instead of four, and bytes widened to floats in one instruction, make a cover's reduction about a
// third faster. Without FMA (not part of the "avx2" target) every sum is rounded as before, so
// the pixels are the same on every processor.
__attribute__((target_clones("avx2", "default"))) void reduce_row(
    const std::uint8_t* in, std::size_t length, std::uint32_t in_rows, const Taps& taps,
    std::size_t r, float* sum, std::uint8_t* target) {
    std::fill_n(sum, length, 0.0F);
    const float* w = &taps.weights[r * taps.count];
    const std::uint32_t first = taps.first[r];
    const std::uint32_t count = std::min(taps.count, in_rows - first);
    for (std::uint32_t k = 0; k < count; ++k) {
        const float weight = w[k];
        if (weight == 0.0F) continue;
        const std::uint8_t* row = in + (first + k) * length;
        for (std::size_t x = 0; x < length; ++x)
            sum[x] += weight * static_cast<float>(row[x]);
    }
    for (std::size_t x = 0; x < length; ++x)
        target[x] = to_byte(sum[x]);
}

// Pixels of `Channels` bytes: `rows` rows of `columns` in `in` become `columns` rows of `rows`
// in `out`.
template <std::uint32_t Channels>
void transpose(const std::uint8_t* in, std::size_t rows, std::size_t columns, std::uint8_t* out) {
    for (std::size_t c = 0; c < columns; ++c) {
        std::uint8_t* to = out + c * rows * Channels;
        const std::uint8_t* from = in + c * Channels;
        for (std::size_t r = 0; r < rows; ++r, to += Channels, from += columns * Channels) {
            for (std::uint32_t b = 0; b < Channels; ++b)
                to[b] = from[b];
        }
    }
}

void transpose(const std::uint8_t* in, std::size_t rows, std::size_t columns,
               std::uint32_t channels, std::uint8_t* out) {
    switch (channels) {
        case 1:
            return transpose<1>(in, rows, columns, out);
        case 2:
            return transpose<2>(in, rows, columns, out);
        case 3:
            return transpose<3>(in, rows, columns, out);
        case 4:
            return transpose<4>(in, rows, columns, out);
        default:
            for (std::size_t c = 0; c < columns; ++c) {
                for (std::size_t r = 0; r < rows; ++r)
                    std::copy_n(in + (r * columns + c) * channels, channels,
                                out + (c * rows + r) * channels);
            }
    }
}

// Averages blocks of `across` by `down` pixels into `out`; blocks at the right and bottom edges
// that are cut short average the pixels they have.
void box_shrink(const std::uint8_t* in, std::uint32_t width, std::uint32_t height,
                std::uint32_t channels, std::uint32_t across, std::uint32_t down,
                std::uint8_t* out) {
    const std::uint32_t out_width = (width + across - 1) / across;
    const std::uint32_t out_height = (height + down - 1) / down;
    const std::size_t row_length = static_cast<std::size_t>(width) * channels;
    const auto sums = std::make_unique_for_overwrite<std::uint32_t[]>(row_length);
    for (std::uint32_t y = 0; y < out_height; ++y) {
        std::fill_n(sums.get(), row_length, 0U);
        const std::uint32_t y_end = std::min(height, (y + 1) * down);
        for (std::uint32_t sy = y * down; sy < y_end; ++sy) {
            const std::uint8_t* row = in + sy * row_length;
            std::uint32_t* acc = sums.get();
            for (std::size_t x = 0; x < row_length; ++x)
                acc[x] += row[x];
        }
        const std::uint32_t rows_added = y_end - y * down;
        std::uint8_t* target = out + static_cast<std::size_t>(y) * out_width * channels;
        for (std::uint32_t x = 0; x < out_width; ++x) {
            const std::uint32_t x_end = std::min(width, (x + 1) * across);
            const std::uint32_t count = rows_added * (x_end - x * across);
            for (std::uint32_t b = 0; b < channels; ++b) {
                std::uint32_t sum = 0;
                for (std::uint32_t sx = x * across; sx < x_end; ++sx)
                    sum += sums[static_cast<std::size_t>(sx) * channels + b];
                target[static_cast<std::size_t>(x) * channels + b] =
                    static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
}

// The whole factor of the box average ahead of the Lanczos3 pass: the largest that still leaves
// the kernel at least two source pixels per output pixel.
std::uint32_t box_factor(std::uint32_t in, std::uint32_t out) {
    return std::max<std::uint32_t>(1, in / (2 * out));
}

// Rows per turned strip of the horizontal pass.
constexpr std::size_t kStrip = 32;

}  // namespace

std::uint64_t lanczos3_memory(std::uint32_t in_width, std::uint32_t in_height,
                              std::uint32_t channels, std::uint32_t width, std::uint32_t height) {
    const std::uint64_t across = box_factor(in_width, width);
    const std::uint64_t down = box_factor(in_height, height);
    const std::uint64_t columns = (in_width + across - 1) / across;
    const std::uint64_t rows = (in_height + down - 1) / down;
    // The taps (a few dozen weights per output position) and small scratch.
    std::uint64_t total = std::uint64_t{1} << 20;
    if (across > 1 || down > 1) {
        total +=
            columns * rows * channels + std::uint64_t{in_width} * channels * sizeof(std::uint32_t);
    }
    const std::uint64_t row_length = columns * channels;
    total += std::max<std::uint64_t>(row_length, kStrip * channels) * sizeof(float);
    if (columns != width) total += kStrip * (2 * row_length + std::uint64_t{width} * channels);
    return total;
}

void lanczos3(std::span<const std::uint8_t> in, std::uint32_t in_width, std::uint32_t in_height,
              std::uint32_t channels, std::span<std::uint8_t> out, std::uint32_t width,
              std::uint32_t height) {
    const std::uint32_t across = box_factor(in_width, width);
    const std::uint32_t down = box_factor(in_height, height);
    const std::uint32_t columns = (in_width + across - 1) / across;
    const std::uint32_t rows = (in_height + down - 1) / down;
    // The large buffers are pages of their own, back with the system as soon as the rendition is
    // made (page_buffer.hpp).
    io::PageBuffer shrunk;
    const std::uint8_t* source = in.data();
    if (across > 1 || down > 1) {
        shrunk = io::PageBuffer(static_cast<std::size_t>(columns) * rows * channels);
        box_shrink(in.data(), in_width, in_height, channels, across, down, shrunk.data());
        source = shrunk.data();
    }
    const std::size_t row_length = static_cast<std::size_t>(columns) * channels;
    const Taps vertical =
        rows > height ? taps_for(rows, height, static_cast<double>(in_height) / down / height)
                      : Taps{};
    const auto sum =
        std::make_unique_for_overwrite<float[]>(std::max(row_length, kStrip * channels));
    // Row `r` of the vertical pass into `target`.
    const auto vertical_row = [&](std::size_t r, std::uint8_t* target) {
        if (rows > height) {
            reduce_row(source, row_length, rows, vertical, r, sum.get(), target);
        } else {
            std::copy_n(source + r * row_length, row_length, target);
        }
    };
    if (columns == width) {
        for (std::size_t r = 0; r < height; ++r)
            vertical_row(r, out.data() + r * row_length);
        return;
    }
    // The horizontal pass runs over strips of rows, each turned so that its columns become
    // rows: the vectorised row pass then does the work, and the strips stay in the cache.
    const Taps horizontal =
        taps_for(columns, width, static_cast<double>(in_width) / across / width);
    const std::size_t out_length = static_cast<std::size_t>(width) * channels;
    io::PageBuffer rows_of_strip(kStrip * row_length);
    io::PageBuffer turned(kStrip * row_length);
    io::PageBuffer reduced(kStrip * out_length);
    for (std::size_t r0 = 0; r0 < height; r0 += kStrip) {
        const std::size_t n = std::min<std::size_t>(kStrip, height - r0);
        for (std::size_t r = 0; r < n; ++r)
            vertical_row(r0 + r, rows_of_strip.data() + r * row_length);
        transpose(rows_of_strip.data(), n, columns, channels, turned.data());
        for (std::size_t c = 0; c < width; ++c) {
            reduce_row(turned.data(), n * channels, columns, horizontal, c, sum.get(),
                       reduced.data() + c * n * channels);
        }
        transpose(reduced.data(), width, n, channels, out.data() + r0 * out_length);
    }
}

}  // namespace quillet::vips
