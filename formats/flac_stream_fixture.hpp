#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Hand-made FLAC byte streams for the layout and metadata tests: real block and frame header
// layouts with correct CRCs, so single faults can be placed exactly.
namespace quillet::formats::testing {

using Bytes = std::vector<std::uint8_t>;

struct StreamInfoFields {
    std::uint16_t min_block = 4096;
    std::uint16_t max_block = 4096;
    std::uint32_t max_frame = 0;
    std::uint32_t sample_rate = 44100;
    std::uint8_t channels = 2;
    std::uint8_t bits = 16;
    std::uint64_t total_samples = 44100;
    std::uint8_t md5_first = 0x00;
};

Bytes stream_info_body(const StreamInfoFields& fields);
Bytes block(std::uint8_t type, bool last, const Bytes& body);

struct FrameFields {
    std::uint64_t number = 0;
    bool variable = false;
    std::uint8_t block_code = 12;  // 4096 samples
    std::uint8_t size_code = 4;    // 16 bits
    std::size_t body_bytes = 100;  // zero bytes after the header
    bool bad_crc = false;
};

// One frame: its header with CRC-8, then a body of zero bytes.
Bytes frame(const FrameFields& fields);

// "fLaC" + STREAMINFO (last) + frame 0 + frame 1.
Bytes simple_stream(const StreamInfoFields& fields = {});

Bytes id3_tag(std::uint32_t size, bool footer);

void append(Bytes& out, const Bytes& more);
void append(Bytes& out, const std::string& text);

}  // namespace quillet::formats::testing
