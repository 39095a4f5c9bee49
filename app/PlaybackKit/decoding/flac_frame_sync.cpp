/*
 * Finds where a FLAC frame starts in arbitrary bytes and which sample it begins with.
 * FlacStreamInfo::from_header must come first, since its bit depth and block sizes are needed to
 * judge the candidates. find_flac_frame then tries each sync pattern, lets frame_header parse and
 * check it, and looks for a second header that agrees with the first. Nothing is kept between
 * calls, so a caller with more bytes searches its whole buffer again.
 */
#include "app/PlaybackKit/decoding/flac_frame_sync.hpp"

#include <algorithm>
#include <array>

namespace quillet::playback {

namespace {

// Measured from the candidate's first byte. A frame whose successor starts farther away is passed
// over.
constexpr std::size_t kConfirmWindow = 65536;

// One entry per byte value for the CRC-8 with polynomial 0x07, highest bit first. Entry 1 shifts
// up to 0x80 in seven rounds, and the eighth drops that bit and leaves 0x07.
constexpr std::array<std::uint8_t, 256> crc8_table() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        auto crc = static_cast<std::uint8_t>(i);
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<std::uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
        }
        table[static_cast<std::size_t>(i)] = crc;
    }
    return table;
}

constexpr auto kCrc8 = crc8_table();

struct FrameHeader {
    std::size_t length = 0;
    std::int64_t first_sample = 0;
};

// The mask leaves out the lowest bit, which tells fixed from variable block sizes: both FF F8 and
// FF F9 match.
bool sync_at(std::span<const std::uint8_t> b, std::size_t p) {
    return p + 1 < b.size() && b[p] == 0xFF && (b[p + 1] & 0xFE) == 0xF8;
}

// The bit depth a sample-size code announces; 0 for "as in STREAMINFO", -1 for reserved.
int announced_bits(int code) {
    constexpr std::array<int, 8> kBits{0, 8, 12, -1, 16, 20, 24, 32};
    return kBits[static_cast<std::size_t>(code)];
}

std::optional<FrameHeader> frame_header(std::span<const std::uint8_t> b, std::size_t p,
                                        const FlacStreamInfo& info) {
    const std::size_t n = b.size();
    // The shortest header has 6 bytes: two of sync, two of codes, a one-byte number and the CRC.
    // Longer ones are checked against the end as they are read.
    if (p + 6 > n) return std::nullopt;
    if (!sync_at(b, p)) return std::nullopt;
    const bool variable = (b[p + 1] & 1) != 0;
    const int block_code = b[p + 2] >> 4;
    const int rate_code = b[p + 2] & 0x0F;
    if (block_code == 0 || rate_code == 15) return std::nullopt;
    // The upper four bits are the channel layout, where values above 10 are reserved; the lowest
    // bit is reserved and must be 0.
    if (b[p + 3] > 0xAF || (b[p + 3] & 1) != 0) return std::nullopt;
    const int size_code = (b[p + 3] >> 1) & 7;
    if (size_code == 3) return std::nullopt;
    const int bits = announced_bits(size_code);
    if (bits != 0 && bits != info.bits_per_sample) return std::nullopt;

    // The number is coded like UTF-8, extended to seven bytes: the leading one bits of the first
    // byte give the count of following bytes, each carrying six bits. C2 80 gives 2, then 2 * 64 +
    // 0 = 128.
    const std::uint8_t lead = b[p + 4];
    int extra = 0;
    std::uint64_t number = 0;
    if ((lead & 0x80) == 0) {
        number = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, number = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, number = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, number = lead & 0x07;
    } else if ((lead & 0xFC) == 0xF8) {
        extra = 4, number = lead & 0x03;
    } else if ((lead & 0xFE) == 0xFC) {
        extra = 5, number = lead & 0x01;
    } else if (lead == 0xFE) {
        extra = 6, number = 0;
    } else {
        return std::nullopt;
    }
    for (int k = 1; k <= extra; ++k) {
        const std::size_t at = p + 4 + static_cast<std::size_t>(k);
        if (at >= n || (b[at] & 0xC0) != 0x80) return std::nullopt;
        number = (number << 6) | (b[at] & 0x3F);
    }
    // These codes place the block size or the sample rate itself after the number. The values are
    // not used, but their bytes must be counted to find the CRC.
    const std::size_t block_bytes = block_code == 6 ? 1 : block_code == 7 ? 2 : 0;
    const std::size_t rate_bytes = rate_code == 12                        ? 1
                                   : (rate_code == 13 || rate_code == 14) ? 2
                                                                          : 0;
    const std::size_t c = p + 5 + static_cast<std::size_t>(extra) + block_bytes + rate_bytes;
    if (c >= n) return std::nullopt;
    std::uint8_t crc = 0;
    // The CRC starts at 0 and covers everything from the sync code up to the byte before the CRC.
    for (std::size_t i = p; i < c; ++i) {
        crc = kCrc8[crc ^ b[i]];
    }
    if (crc != b[c]) return std::nullopt;
    const auto value = static_cast<std::int64_t>(number);
    // With fixed blocks the number counts frames, so frame 5 at 4096 samples starts at sample
    // 20480; with variable blocks it is already a sample number.
    return FrameHeader{c - p + 1, variable ? value : value * info.min_block_size};
}

}  // namespace

std::optional<FlacStreamInfo> FlacStreamInfo::from_header(std::span<const std::uint8_t> b) {
    // 42 bytes are the marker (4), the block header (4) and the STREAMINFO body (34); the fixed
    // indexes below rely on this check.
    if (b.size() < 42 || b[0] != 'f' || b[1] != 'L' || b[2] != 'a' || b[3] != 'C') {
        return std::nullopt;
    }
    FlacStreamInfo info;
    info.min_block_size = b[8] * 256 + b[9];
    info.max_block_size = b[10] * 256 + b[11];
    // The rate takes 20 bits, two bytes and the upper half of a third: 0A C4 4x gives 40960 + 3136
    // + 4 = 44100.
    info.sample_rate = b[18] * 4096 + b[19] * 16 + b[20] / 16;
    if (info.sample_rate == 0) return std::nullopt;
    // Channels and bit depth are stored less one, so a stored 15 means 16 bits.
    info.channels = ((b[20] / 2) & 7) + 1;
    info.bits_per_sample = ((b[20] & 1) * 16 + b[21] / 16) + 1;
    // A 36-bit count; widening before the shift keeps the top four bits, which a 32-bit int could
    // not hold.
    info.total_samples = (std::int64_t{b[21] & 15} << 32) | (std::int64_t{b[22]} << 24) |
                         (std::int64_t{b[23]} << 16) | (std::int64_t{b[24]} << 8) |
                         std::int64_t{b[25]};
    return info;
}

std::optional<FlacFramePosition> find_flac_frame(std::span<const std::uint8_t> block,
                                                 const FlacStreamInfo& info) {
    const std::size_t n = block.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        if (!sync_at(block, i)) continue;
        const auto header = frame_header(block, i, info);
        if (!header) continue;
        const std::size_t window = std::min(i + kConfirmWindow, n);
        for (std::size_t j = i + header->length; j + 1 < window; ++j) {
            if (!sync_at(block, j)) continue;
            const auto next = frame_header(block, j, info);
            if (!next) continue;
            // With one block size the next frame must start exactly one block later. With
            // differing sizes the distance is not known, so a second valid header is enough. A
            // header that does not fit is passed over and the search for a successor goes on, as
            // it may be a chance match inside the frame's body.
            if (info.min_block_size != info.max_block_size ||
                header->first_sample + info.min_block_size == next->first_sample) {
                return FlacFramePosition{i, header->first_sample};
            }
        }
    }
    return std::nullopt;
}

}  // namespace quillet::playback
