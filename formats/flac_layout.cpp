/*
 * Locates the first audio frame of a FLAC stream held in memory, using header checks and no audio
 * decoding. read_layout skips an ID3v2 prefix, checks the marker and STREAMINFO, walks the
 * metadata chain and tests the position where that chain ends. If no frame is confirmed there, it
 * searches byte by byte within a bounded range. Both routes end in is_first_frame, which wants a
 * valid frame header numbered 0 and, as a rule, a matching second header further on. The functions
 * share no mutable state; STREAMINFO must be parsed first because its bit depth and block sizes
 * steer the frame tests.
 */
#include "formats/flac_layout.hpp"

#include <algorithm>
#include <cstring>

#include "core/io/byte_order.hpp"

namespace quillet::formats {

namespace {

// Counted from the marker, not from the start of the file, so callers add the ID3 length.
constexpr std::uint64_t kStreamInfoEnd = 42;  // marker, block header and 34-byte body
constexpr std::uint64_t kMinWindow = 65536;

// The 0xFE mask ignores the lowest bit, which tells fixed from variable block size, so both FF F8
// and FF F9 match.
bool is_sync(View bytes, std::size_t p) {
    return p + 1 < bytes.size() && bytes[p] == 0xFF && (bytes[p + 1] & 0xFE) == 0xF8;
}

// The next position at or after `from` and before `end` holding 0xFF, or `end`.
std::size_t next_ff(View bytes, std::size_t from, std::size_t end) {
    // Keeps `end - from` from wrapping around. `end` itself must not exceed the size of `bytes`.
    if (from >= end) return end;
    const void* hit = std::memchr(bytes.data() + from, 0xFF, end - from);
    return hit ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes.data())
               : end;
}

}  // namespace

// Works bit by bit from the top bit down. For the single byte 0x01, seven shifts give 0x80 and the
// eighth drops the top bit and applies the polynomial, giving 0x07.
std::uint8_t crc8(View bytes) {
    std::uint8_t crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 0x80) ? static_cast<std::uint8_t>((crc << 1) ^ 0x07)
                               : static_cast<std::uint8_t>(crc << 1);
        }
    }
    return crc;
}

// Writes the high nibble first, so 0x0A becomes "0a" and the result has 32 lowercase digits.
std::string StreamInfo::md5_hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : md5) {
        out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

std::string to_string(FlacError error) {
    switch (error) {
        case FlacError::NoMarker:
            return "no fLaC marker";
        case FlacError::BadStreamInfo:
            return "missing or invalid STREAMINFO";
        case FlacError::NoAudioFrame:
            return "no audio frame found";
    }
    return "unknown FLAC error";
}

std::string ReadError::message() const {
    if (const auto* io = std::get_if<IoError>(&error)) return io->text;
    return to_string(std::get<FlacError>(error));
}

std::uint64_t id3_prefix_length(View bytes) {
    if (bytes.size() < 10 || !io::starts_with(bytes, 0, "ID3")) return 0;
    // The size is stored as four 7-bit groups: 00 00 02 01 means 2 * 128 + 1 = 257, so the prefix
    // is 267 bytes, or 277 with a footer. The result comes from the header alone and can exceed
    // bytes.size(); callers must compare it with the length before using it as an offset.
    const std::uint64_t size = (std::uint64_t{bytes[6] & 0x7Fu} << 21) |
                               (std::uint64_t{bytes[7] & 0x7Fu} << 14) |
                               (std::uint64_t{bytes[8] & 0x7Fu} << 7) | (bytes[9] & 0x7Fu);
    return 10 + size + ((bytes[5] & 0x10) ? 10 : 0);
}

namespace {

struct ChainWalk {
    std::optional<std::uint64_t> end;  // present when the chain is complete
    std::uint64_t reach = 0;           // where the walk stopped
};

// Follows block lengths from header to header. Each step advances by at least 4 bytes, so empty
// blocks cannot stall it. For a complete chain `reach` equals `end`; if a block overruns the
// bytes, `reach` stays at that block's header, which read_layout uses to bound its search.
ChainWalk walk_chain(View bytes, std::uint64_t start) {
    const std::uint64_t length = bytes.size();
    std::uint64_t p = start;
    while (p + 4 <= length) {
        const std::uint64_t end = p + 4 + io::u24be(bytes, p + 1);
        const bool last = (bytes[p] & 0x80) != 0;
        if (last || end > length) {
            if (last && end <= length) return ChainWalk{end, end};
            return ChainWalk{std::nullopt, p};
        }
        p = end;
    }
    return ChainWalk{std::nullopt, p};
}

}  // namespace

std::optional<std::uint64_t> walk_blocks(View bytes, std::uint64_t start) {
    return walk_chain(bytes, start).end;
}

std::optional<StreamInfo> parse_stream_info(View body) {
    if (body.size() != 34) return std::nullopt;
    StreamInfo info;
    info.min_block_size = io::u16be(body, 0);
    info.max_block_size = io::u16be(body, 2);
    info.max_frame_size = io::u24be(body, 7);
    // The fields from here on are not byte-aligned. Bytes 0A C4 42 F0 hold a 20-bit rate of 0xAC44
    // = 44100, then channels minus one (1, so stereo), then bits minus one (15, so 16) split
    // across two bytes. The low nibble of the last byte starts the 36-bit sample total.
    info.sample_rate =
        (std::uint32_t{body[10]} << 12) | (std::uint32_t{body[11]} << 4) | (body[12] >> 4);
    if (info.sample_rate == 0) return std::nullopt;
    info.channels = static_cast<std::uint8_t>(((body[12] >> 1) & 0x07) + 1);
    info.bits = static_cast<std::uint8_t>((((body[12] & 0x01) << 4) | (body[13] >> 4)) + 1);
    info.total_samples = (std::uint64_t{body[13] & 0x0Fu} << 32) | io::u32be(body, 14);
    std::copy_n(body.begin() + 18, 16, info.md5.begin());
    std::copy_n(body.begin(), 34, info.body.begin());
    return info;
}

std::optional<FrameHeader> frame_header(View bytes, std::size_t position, std::uint8_t bits) {
    const std::size_t length = bytes.size();
    // Testing `position > length` first keeps the unsigned subtraction from wrapping.
    if (position > length || length - position < 4) return std::nullopt;
    const std::uint8_t* h = bytes.data() + position;
    if (h[0] != 0xFF || (h[1] & 0xFE) != 0xF8) return std::nullopt;
    if (h[3] & 0x01) return std::nullopt;
    if ((h[3] >> 4) > 10) return std::nullopt;
    const unsigned block_code = h[2] >> 4;
    const unsigned rate_code = h[2] & 0x0F;
    const unsigned size_code = (h[3] >> 1) & 0x07;
    if (block_code == 0 || rate_code == 15 || size_code == 3) return std::nullopt;
    static constexpr std::uint8_t kSizeBits[8] = {0, 8, 12, 0, 16, 20, 24, 32};
    // Size code 0 defers to STREAMINFO, so there is nothing to compare. Any other code must agree
    // with the stream's bit depth, which weeds out chance sync patterns.
    if (size_code != 0 && kSizeBits[size_code] != bits) return std::nullopt;

    // The frame or sample number, coded like UTF-8 and extended to 36 bits.
    std::size_t p = position + 4;
    if (p >= length) return std::nullopt;
    const std::uint8_t first = bytes[p];
    std::size_t extra;
    std::uint64_t number;
    if (first < 0x80) {
        extra = 0, number = first;
    } else if ((first & 0xE0) == 0xC0) {
        extra = 1, number = first & 0x1F;
    } else if ((first & 0xF0) == 0xE0) {
        extra = 2, number = first & 0x0F;
    } else if ((first & 0xF8) == 0xF0) {
        extra = 3, number = first & 0x07;
    } else if ((first & 0xFC) == 0xF8) {
        extra = 4, number = first & 0x03;
    } else if ((first & 0xFE) == 0xFC) {
        extra = 5, number = first & 0x01;
    } else if (first == 0xFE) {
        extra = 6, number = 0;
    } else {
        // A lone continuation byte (0x80 to 0xBF) or 0xFF cannot start a number.
        return std::nullopt;
    }
    ++p;
    if (length - p < extra) return std::nullopt;
    for (std::size_t i = 0; i < extra; ++i, ++p) {
        if ((bytes[p] & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: C2 80 gives (2 << 6) | 0 = 128.
        number = (number << 6) | (bytes[p] & 0x3F);
    }

    FrameHeader header;
    header.number = number;
    header.variable_blocksize = (h[1] & 0x01) != 0;
    const std::size_t block_extra = block_code == 6 ? 1 : block_code == 7 ? 2 : 0;
    const std::size_t rate_extra = rate_code == 12                        ? 1
                                   : (rate_code == 13 || rate_code == 14) ? 2
                                                                          : 0;
    // Block size and sample rate codes may move their value behind the number; the extra 1 is the
    // CRC byte. This check covers the reads of bytes[p] below.
    if (length - p < block_extra + rate_extra + 1) return std::nullopt;
    if (block_code == 1) {
        header.block_size = 192;
    } else if (block_code <= 5) {
        header.block_size = 576u << (block_code - 2);
    } else if (block_code == 6) {
        header.block_size = bytes[p] + 1u;
    } else if (block_code == 7) {
        header.block_size = io::u16be(bytes, p) + 1u;
    } else {
        // Codes 8 to 15 double from 256, so code 12 gives 256 << 4 = 4096.
        header.block_size = 256u << (block_code - 8);
    }
    p += block_extra + rate_extra;
    // The CRC covers the header from its sync bytes up to, but not including, the CRC byte. The
    // sample rate bytes are not decoded, only covered here.
    if (crc8(bytes.subspan(position, p - position)) != bytes[p]) return std::nullopt;
    header.length = p + 1 - position;
    return header;
}

std::uint64_t second_frame_window(const StreamInfo& info) {
    // A frame is at most max_frame_size bytes when the encoder recorded it; otherwise at most
    // a verbatim block (one spare byte per sample covers the extra bit of a side channel)
    // plus its headers and footer.
    const std::uint64_t bound =
        info.max_frame_size != 0
            ? info.max_frame_size
            : std::uint64_t{info.max_block_size} * (info.channels * ((info.bits + 7u) / 8u) + 1u) +
                  64;
    // For 4096-sample 16-bit stereo without a recorded maximum, the bound is 4096 * 5 + 64 =
    // 20544, so the 64 KiB minimum wins. The 18 added bytes exceed the longest header frame_header
    // accepts, 16 bytes.
    return std::max(kMinWindow, bound + 18);
}

// One valid header can occur by chance inside other data, so a second one with a fitting number
// must follow within the window. Headers that parse but carry another number are passed over,
// since they may lie inside the first frame's data.
bool is_first_frame(View bytes, std::size_t position, const StreamInfo& info) {
    const auto first = frame_header(bytes, position, info.bits);
    if (!first || first->number != 0) return false;
    const std::uint64_t window_end =
        std::min<std::uint64_t>(position + second_frame_window(info), bytes.size());
    // One less than the window, so that bytes[q + 1] stays in range. The first header was
    // accepted, so window_end is not 0.
    const std::size_t end = static_cast<std::size_t>(window_end) - 1;
    for (std::size_t q = next_ff(bytes, position + first->length, end); q < end;
         q = next_ff(bytes, q + 1, end)) {
        if ((bytes[q + 1] & 0xFE) != 0xF8) continue;
        const auto second = frame_header(bytes, q, info.bits);
        if (!second) continue;
        // Fixed-blocksize streams count frames, so the second is 1; a stream that counts samples
        // reaches the block size instead, for example 4096.
        if (second->number == 1 || second->number == info.min_block_size) return true;
        if (first->variable_blocksize && second->variable_blocksize &&
            second->number == first->block_size) {
            return true;
        }
    }
    // Without a second header the candidate stands only if the whole stream fits in one block. An
    // unknown total, stored as 0, passes as well.
    return info.total_samples <= info.max_block_size;
}

std::optional<std::size_t> find_first_frame(View bytes, std::size_t start, const StreamInfo& info) {
    if (bytes.size() < 2) return std::nullopt;
    return find_first_frame_before(bytes, start, bytes.size() - 1, info);
}

std::optional<std::size_t> find_first_frame_before(View bytes, std::size_t start, std::size_t end,
                                                   const StreamInfo& info) {
    // A sync pattern needs two bytes, so the last byte is no candidate. The clamp also makes any
    // `end` valid for next_ff.
    end = std::min(end, bytes.size() < 2 ? 0 : bytes.size() - 1);
    for (std::size_t p = next_ff(bytes, start, end); p < end; p = next_ff(bytes, p + 1, end)) {
        if (is_sync(bytes, p) && is_first_frame(bytes, p, info)) return p;
    }
    return std::nullopt;
}

std::expected<FlacLayout, FlacError> read_layout(View bytes) {
    const std::uint64_t length = bytes.size();
    FlacLayout layout;
    layout.id3_len = id3_prefix_length(bytes);
    // The length test must come first, because the declared ID3 length may reach past the bytes.
    if (length < layout.id3_len + 4 || !io::starts_with(bytes, layout.id3_len, "fLaC")) {
        return std::unexpected(FlacError::NoMarker);
    }
    const std::uint64_t header = layout.id3_len + 4;
    // The mask drops the last-block flag, since STREAMINFO may be the only metadata block.
    if (length < layout.id3_len + kStreamInfoEnd || (bytes[header] & 0x7F) != 0 ||
        io::u24be(bytes, header + 1) != 34) {
        return std::unexpected(FlacError::BadStreamInfo);
    }
    const auto info = parse_stream_info(bytes.subspan(header + 4, 34));
    if (!info) return std::unexpected(FlacError::BadStreamInfo);
    layout.stream_info = *info;
    const ChainWalk chain = walk_chain(bytes, header);
    layout.metadata_end = chain.end;
    // The usual case, tried first so that no earlier lookalike within the metadata can win.
    if (layout.metadata_end && is_sync(bytes, *layout.metadata_end) &&
        is_first_frame(bytes, *layout.metadata_end, *info)) {
        layout.audio_offset = *layout.metadata_end;
        return layout;
    }
    const auto search_end =
        static_cast<std::size_t>(std::min(chain.reach + kMaxFrameSearch, length));
    // Starts right after STREAMINFO, not at chain.reach, because a damaged block length may have
    // carried the walk past the real first frame. The offset found can therefore lie before
    // metadata_end.
    const auto frame =
        find_first_frame_before(bytes, layout.id3_len + kStreamInfoEnd, search_end, *info);
    if (!frame) return std::unexpected(FlacError::NoAudioFrame);
    layout.audio_offset = *frame;
    return layout;
}

}  // namespace quillet::formats
