/*
 * Builds FLAC streams and ID3v2 tags byte by byte for tests. Each builder returns a new byte
 * vector, and append joins them in the order a stream needs: the marker, the metadata blocks with
 * the last one flagged, then the frames. Lengths and the frame header's CRC-8 are computed from
 * the actual bytes, so a stream is consistent unless a test asks for a fault.
 */
#include "formats/flac_stream_fixture.hpp"

#include "formats/flac_layout.hpp"

namespace quillet::formats::testing {

namespace {

// Writes a frame number in the UTF-8 pattern, extended to seven bytes and 36 bits. 0x80 becomes C2
// 80.
void coded_number(Bytes& out, std::uint64_t n) {
    if (n < 0x80) {
        out.push_back(static_cast<std::uint8_t>(n));
        return;
    }
    int extra = 1;
    // With `extra` continuation bytes there are 6 bits in each and 6 - extra in the lead byte: 11
    // bits for one, 16 for two, 36 for six.
    while (extra < 6 && n >= (std::uint64_t{1} << (6 * extra + 6 - extra)))
        ++extra;
    // Gives extra + 1 leading one bits; the cast drops the upper byte. One continuation byte gives
    // C0, six give FE.
    const std::uint8_t lead = static_cast<std::uint8_t>(0xFF00 >> (extra + 1));
    out.push_back(static_cast<std::uint8_t>(lead | (n >> (6 * extra))));
    for (int i = extra - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(0x80 | ((n >> (6 * i)) & 0x3F)));
    }
}

}  // namespace

void append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}
void append(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

Bytes stream_info_body(const StreamInfoFields& f) {
    Bytes b(34, 0);
    b[0] = static_cast<std::uint8_t>(f.min_block >> 8);
    b[1] = static_cast<std::uint8_t>(f.min_block);
    b[2] = static_cast<std::uint8_t>(f.max_block >> 8);
    b[3] = static_cast<std::uint8_t>(f.max_block);
    // Bytes 4 to 6, the minimum frame size, stay 0, which means unknown.
    b[7] = static_cast<std::uint8_t>(f.max_frame >> 16);
    b[8] = static_cast<std::uint8_t>(f.max_frame >> 8);
    b[9] = static_cast<std::uint8_t>(f.max_frame);
    // The rate takes 20 bits, the channels less one 3, the bits less one 5 and the sample count
    // 36, packed without gaps. With 44100 Hz, 2 channels and 16 bits, bytes 10 to 13 are 0A C4 42
    // F0.
    b[10] = static_cast<std::uint8_t>(f.sample_rate >> 12);
    b[11] = static_cast<std::uint8_t>(f.sample_rate >> 4);
    b[12] = static_cast<std::uint8_t>(((f.sample_rate & 0x0F) << 4) | ((f.channels - 1) << 1) |
                                      ((f.bits - 1) >> 4));
    b[13] =
        static_cast<std::uint8_t>((((f.bits - 1) & 0x0F) << 4) | ((f.total_samples >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        b[14 + i] = static_cast<std::uint8_t>(f.total_samples >> (24 - 8 * i));
    b[18] = f.md5_first;
    // These bytes keep the MD5 from being all zero, FLAC's mark for an unknown one, when md5_first
    // is 0.
    b[19] = 0x0F;
    b[20] = 0xA0;
    return b;
}

// The length field has 24 bits, so a body must stay below 16 MiB.
Bytes block(std::uint8_t type, bool last, const Bytes& body) {
    Bytes out{static_cast<std::uint8_t>(type | (last ? 0x80 : 0)),
              static_cast<std::uint8_t>(body.size() >> 16),
              static_cast<std::uint8_t>(body.size() >> 8), static_cast<std::uint8_t>(body.size())};
    append(out, body);
    return out;
}

Bytes frame(const FrameFields& f) {
    // The defaults give FF F8 C9 18 before the frame number.
    Bytes header{0xFF, static_cast<std::uint8_t>(f.variable ? 0xF9 : 0xF8),
                 static_cast<std::uint8_t>((f.block_code << 4) | 0x9),  // 44.1 kHz
                 static_cast<std::uint8_t>((0x1 << 4) | (f.size_code << 1))};
    // The CRC covers the header bytes before it, so the number has to be in place first.
    coded_number(header, f.number);
    std::uint8_t crc = formats::crc8(header);
    if (f.bad_crc) ++crc;
    header.push_back(crc);
    // A body of zeros holds no 0xFF and so cannot be mistaken for the start of a frame.
    header.resize(header.size() + f.body_bytes, 0);
    return header;
}

Bytes simple_stream(const StreamInfoFields& fields) {
    Bytes out;
    append(out, std::string("fLaC"));
    append(out, block(0, true, stream_info_body(fields)));
    append(out, frame({.number = 0}));
    append(out, frame({.number = 1}));
    return out;
}

// The size is split into groups of 7 bits, so 200 is stored as 00 00 01 48. It counts neither the
// header nor the footer, which add 10 bytes each.
Bytes id3_tag(std::uint32_t size, bool footer) {
    Bytes out{'I',
              'D',
              '3',
              4,
              0,
              static_cast<std::uint8_t>(footer ? 0x10 : 0),
              static_cast<std::uint8_t>((size >> 21) & 0x7F),
              static_cast<std::uint8_t>((size >> 14) & 0x7F),
              static_cast<std::uint8_t>((size >> 7) & 0x7F),
              static_cast<std::uint8_t>(size & 0x7F)};
    out.resize(out.size() + size + (footer ? 10 : 0), 0);
    return out;
}

}  // namespace quillet::formats::testing
