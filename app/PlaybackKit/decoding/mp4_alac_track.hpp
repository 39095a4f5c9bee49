#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

// The ALAC track of an MP4 movie atom: its decoder configuration and where each of its packets
// lies in the file.
namespace quillet::playback {

struct Mp4Packet {
    std::uint64_t offset = 0;  // file position
    std::uint32_t size = 0;
};

struct Mp4AlacTrack {
    // The "alac" atom as ALAC decoders take it: size, kind, version and flags, then the 24-byte
    // ALACSpecificConfig.
    std::array<std::uint8_t, 36> magic_cookie{};
    int bits = 0;
    int channels = 0;
    std::uint32_t sample_rate = 0;
    std::vector<Mp4Packet> packets;  // in decoding order
};

// From the body of a `moov` atom. The error names what is missing or damaged.
std::expected<Mp4AlacTrack, std::string> read_alac_track(std::span<const std::uint8_t> moov);

}  // namespace quillet::playback
