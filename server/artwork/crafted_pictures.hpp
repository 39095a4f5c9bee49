#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Small pictures whose headers claim far more than their data holds, for the tests of what
// decoding a picture may take: a few hundred bytes each, encoded here by libjpeg (a 16 × 16
// picture) or written by hand (PNG), then given the claimed size.
namespace quillet::artwork::testing {

using Bytes = std::vector<std::uint8_t>;

struct CraftedJpeg {
    std::uint32_t width = 0;  // claimed in the frame header
    std::uint32_t height = 0;
    bool progressive = true;
    // The luma's sampling factors: 1 × 1 is 4:4:4, 2 × 2 is 4:2:0 (the chroma has 1 × 1).
    int luma_h = 1;
    int luma_v = 1;
    bool cmyk = false;  // four components, no colour transform (libvips decodes these)
    // Without the end of the last scan and the end-of-image marker.
    bool cut_short = false;
};

Bytes crafted_jpeg(const CraftedJpeg& picture);

struct CraftedPng {
    std::uint32_t width = 0;  // claimed in the header
    std::uint32_t height = 0;
    int bit_depth = 8;
    int colour_type = 6;  // 2 RGB, 6 RGBA, 0 grey
    bool interlaced = false;
};

// The header, then image data of one row only (stored deflate blocks), then the end chunk.
Bytes crafted_png(const CraftedPng& picture);

// Pictures of one flat colour that hold all their data: they decode to their full size without a
// single warning (unless asked for one), from as few bytes as their format allows (a baseline block
// costs two bits, a progressive scan of empty blocks a few dozen bytes). Made by uniform_picture.py
// beside this file, which the benchmarks use too.
struct UniformJpeg {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int components = 3;  // 1 grey, 3 YCbCr, 4 CMYK
    int luma_h = 1;      // the luma's sampling factors (YCbCr)
    int luma_v = 1;
    bool progressive = false;
    int scans = 0;  // of a progressive picture: its DC scan and then AC scans; 0 for one each
    // About this many bytes more in comment segments, which decoders skip: a large file of a
    // picture that decodes as small; their content differs with the seed.
    std::uint64_t pad_bytes = 0;
    int pad_seed = 0;
};

Bytes uniform_jpeg(const UniformJpeg& picture);

struct UniformPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string colour = "rgb";  // grey, grey-alpha, rgb, rgba
    int depth = 8;
    // A compressed chunk after the header ("zTXt", "iTXt" or "iCCP"; none when empty) whose
    // content inflates to `chunk_bytes` zeros: decoders cut it at a limit of their own, and warn.
    std::string chunk = "";
    std::uint64_t chunk_bytes = 0;
};

Bytes uniform_png(const UniformPng& picture);

}  // namespace quillet::artwork::testing
