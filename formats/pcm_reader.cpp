/*
 * Reads uncompressed WAV and AIFF files into an `OtherLayout` and turns their audio into 16-bit
 * samples. `read_wav` and `read_aiff` check the 12-byte form header, then let `walk_chunks` hand
 * each chunk to a lambda that collects the format, the audio range, tags and pictures. Chunks may
 * come in different orders, so the two readers judge completeness and compute the sample count
 * only after the walk. `pcm_i16` works later from that finished layout: it reopens the file and
 * depends on the range, bit depth and byte order found here.
 */
#include "formats/pcm_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/io/byte_order.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "formats/id3_reader.hpp"

namespace quillet::formats {

namespace {

// Upper bounds on what is read from chunks whose size field could claim gigabytes. The format
// fields used below end at byte 26 in WAV and 22 in AIFF, well within 64; a longer name or author
// text is cut at 4096 bytes.
constexpr std::uint64_t kSmallChunk = 64;
constexpr std::uint64_t kNameChunk = 4096;

struct InfoEntry {
    std::string_view id;
    std::string_view key;
};

// `ITRK` and `IPRT` share a key, so a list holding both gives two TRACKNUMBER entries.
constexpr std::array<InfoEntry, 8> kInfoEntries{{
    {"INAM", "TITLE"},
    {"IART", "ARTIST"},
    {"IPRD", "ALBUM"},
    {"ICRD", "DATE"},
    {"IGNR", "GENRE"},
    {"IMUS", "COMPOSER"},
    {"ITRK", "TRACKNUMBER"},
    {"IPRT", "TRACKNUMBER"},
}};

// Lossy UTF-8, trailing NULs removed, white space trimmed at both ends.
std::string chunk_text(View bytes) {
    // NULs go before the trim, since spaces in front of them are not yet at the end: "Song "
    // followed by two NULs becomes "Song".
    std::string decoded = text::decode_utf8_lossy(io::as_text(bytes));
    while (!decoded.empty() && decoded.back() == '\0')
        decoded.pop_back();
    return std::string(text::trim(decoded));
}

// The body of a tag chunk, cut at the end of the file.
std::expected<Bytes, std::string> tag_body(io::FileDescriptor file, std::uint64_t body,
                                           std::uint64_t size, std::uint64_t length) {
    // The subtraction cannot wrap: `walk_chunks` calls its handler only when the 8-byte header
    // fits, so `body` is at most `length`.
    return read_at(file, body, std::min(size, length - body));
}

// Decodes the 80-bit extended float that AIFF uses for its rate; `comm` needs at least 18 bytes.
// The exponent bias is 16383 and the mantissa has 63 fraction bits, hence 16446. For 44100 Hz the
// exponent is 16398 and the mantissa 44100 * 2^48, and 16398 - 16446 = -48 brings back 44100. The
// mask drops the sign bit.
std::uint32_t extended_rate(View comm) {
    const unsigned exponent = io::u16be(comm, 8) & 0x7FFF;
    const std::uint64_t mantissa = io::u64be(comm, 10);
    if (exponent == 0 && mantissa == 0) return 0;
    const double rate =
        std::round(std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent) - 16446));
    if (!(rate >= 0)) return 0;
    // A large exponent makes `ldexp` return infinity. Clamping comes before the cast because
    // converting a value outside the target's range is undefined.
    if (rate >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(rate);
}

// The first 12 bytes of the file (fewer when the file is shorter).
std::expected<Bytes, std::string> form_header(io::FileDescriptor file, std::uint64_t length) {
    return read_at(file, 0, std::min<std::uint64_t>(length, 12));
}

// Calls `handle(id, size, body offset)` for every chunk header that fits in the file, from
// offset 12; a chunk's body is padded to an even length. The first failure ends the walk.
template <typename Handler>
std::expected<void, std::string> walk_chunks(io::FileDescriptor file, std::uint64_t length,
                                             bool big_endian, Handler&& handle) {
    // `size` reaches the handler as the header states it, even when it runs past the end of the
    // file, so handlers have to limit their own reads. Such a chunk is still handled, and the walk
    // then stops.
    for (std::uint64_t p = 12; p + 8 <= length;) {
        auto header = read_at(file, p, 8);
        if (!header) return std::unexpected(header.error());
        // `id` views `header`, which lives for one round of the loop; a handler must copy it to
        // keep it.
        const std::string_view id = io::as_text(View(*header).first(4));
        const std::uint64_t size = big_endian ? io::u32be(*header, 4) : io::u32le(*header, 4);
        if (auto handled = handle(id, size, p + 8); !handled) return handled;
        // An odd body is followed by one pad byte that its size does not count: size 5 moves on by
        // 8 + 5 + 1 = 14.
        p += 8 + size + (size & 1);
    }
    return {};
}

}  // namespace

void riff_info(View bytes, TagList& tags) {
    std::uint64_t p = 0;
    while (p + 8 <= bytes.size()) {
        const std::string_view id = io::as_text(bytes.subspan(p, 4));
        const std::uint64_t size = io::u32le(bytes, p + 4);
        // An entry that overruns the list ends it, and earlier entries are kept. The loop
        // condition guarantees 8 bytes from `p`, so the subtraction cannot wrap.
        if (size > bytes.size() - p - 8) break;
        std::string value = chunk_text(bytes.subspan(p + 8, size));
        for (const auto& entry : kInfoEntries) {
            if (entry.id == id) {
                if (!value.empty()) tags.emplace_back(std::string(entry.key), std::move(value));
                break;
            }
        }
        p += 8 + size + (size & 1);
    }
}

std::expected<void, std::string> read_wav(io::FileDescriptor file, std::uint64_t length,
                                          OtherLayout& layout) {
    auto start_bytes = form_header(file, length);
    if (!start_bytes) return std::unexpected(start_bytes.error());
    if (start_bytes->size() < 12 || !io::starts_with(*start_bytes, 0, "RIFF") ||
        !io::starts_with(*start_bytes, 8, "WAVE")) {
        return std::unexpected("not a WAV file");
    }
    layout.format = "wav";
    layout.big_endian = false;
    // 12 bytes of form header plus one 8-byte chunk header is the least that could hold a chunk.
    if (length < 20) return std::unexpected("WAV has no fmt or data chunk");

    bool have_format = false;
    std::uint16_t block_align = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    auto walked = walk_chunks(
        file, length, false,
        [&](std::string_view id, std::uint64_t size,
            std::uint64_t body) -> std::expected<void, std::string> {
            if (id == "fmt ") {
                auto fmt = read_at(file, body, std::min(size, kSmallChunk));
                if (!fmt) return std::unexpected(fmt.error());
                if (fmt->size() < 16) return std::unexpected("bad fmt chunk");
                std::uint16_t tag = io::u16le(*fmt, 0);
                // 0xFFFE is the extensible format: the real tag is the first two bytes of the
                // subformat at offset 24. A chunk too short to hold it gets 0, which the check
                // below refuses.
                if (tag == 0xFFFE) {
                    tag = fmt->size() < 26 ? 0 : io::u16le(*fmt, 24);
                }
                if (tag != 1)
                    return std::unexpected("only uncompressed integer PCM WAV is supported");
                layout.channels = (*fmt)[2];
                layout.sample_rate = io::u32le(*fmt, 4);
                block_align = io::u16le(*fmt, 12);
                layout.bits = (*fmt)[14];
                have_format = true;
            } else if (id == "data") {
                start = body;
                end = body + size;
                // Writers that stream cannot go back to fill in the size and leave 0 or
                // 0xFFFFFFFF. In these cases, and when the size reaches past the file, the audio
                // is taken to run to the end of the file.
                if (end >= length || size == 0 || size == 0xFFFFFFFF) end = length;
            } else if (id == "LIST") {
                auto list = tag_body(file, body, size, length);
                if (!list) return std::unexpected(list.error());
                // The first four bytes of a LIST body name its type; other types than INFO are
                // passed over.
                if (list->size() >= 4 && io::starts_with(*list, 0, "INFO")) {
                    riff_info(View(*list).subspan(4), layout.tags);
                }
            } else if (id == "ID3 " || id == "id3 ") {
                auto tag = tag_body(file, body, size, length);
                if (!tag) return std::unexpected(tag.error());
                id3v2(*tag, layout.tags, layout.pictures);
            }
            return {};
        });
    if (!walked) return walked;
    // With no data chunk `start` and `end` are both still 0, so one comparison covers a missing
    // chunk and an empty one. `block_align` is the divisor below and must not be 0.
    if (!have_format || start >= end || block_align == 0) {
        return std::unexpected("WAV has no fmt or data chunk");
    }
    if (layout.bits < 8 || layout.bits > 32 || layout.channels == 0 || layout.sample_rate == 0) {
        return std::unexpected("unsupported WAV format");
    }
    // Only whole frames count: 1003 bytes with a block of 4 give 250 frames, and the audio ends at
    // `start` + 1000.
    layout.total_samples = (end - start) / block_align;
    layout.audio_start = start;
    layout.audio_end = start + layout.total_samples * block_align;
    return {};
}

std::expected<void, std::string> read_aiff(io::FileDescriptor file, std::uint64_t length,
                                           OtherLayout& layout) {
    auto start_bytes = form_header(file, length);
    if (!start_bytes) return std::unexpected(start_bytes.error());
    if (start_bytes->size() < 12 || !io::starts_with(*start_bytes, 0, "FORM") ||
        !(io::starts_with(*start_bytes, 8, "AIFF") || io::starts_with(*start_bytes, 8, "AIFC"))) {
        return std::unexpected("not an AIFF file");
    }
    const bool compressed_form = io::starts_with(*start_bytes, 8, "AIFC");
    layout.format = "aiff";
    layout.big_endian = true;
    if (length < 20) return std::unexpected("AIFF has no COMM or SSND chunk");

    bool have_comm = false;
    std::uint64_t frames = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    auto walked = walk_chunks(
        file, length, true,
        [&](std::string_view id, std::uint64_t size,
            std::uint64_t body) -> std::expected<void, std::string> {
            if (id == "COMM") {
                auto comm = read_at(file, body, std::min(size, kSmallChunk));
                if (!comm) return std::unexpected(comm.error());
                // 18 bytes hold the channels (2), frame count (4), bit depth (2) and the
                // extended-precision rate (10).
                if (comm->size() < 18) return std::unexpected("bad COMM chunk");
                layout.channels = (*comm)[1];
                frames = io::u32be(*comm, 2);
                layout.bits = (*comm)[7];
                layout.sample_rate = extended_rate(*comm);
                // AIFF-C puts a four-character compression type after the rate. `sowt` is plain
                // PCM with the bytes in little-endian order, so it changes only `big_endian`; a
                // chunk too short to hold a type counts as uncompressed.
                if (compressed_form) {
                    const std::string_view compression =
                        comm->size() < 22 ? "NONE" : io::as_text(View(*comm).subspan(18, 4));
                    if (compression == "sowt") {
                        layout.big_endian = false;
                    } else if (compression == "NONE" || compression == "twos") {
                        layout.big_endian = true;
                    } else {
                        return std::unexpected("compressed AIFF-C is not supported");
                    }
                }
                have_comm = true;
            } else if (id == "SSND") {
                auto ssnd = read_at(file, body, 8);
                if (!ssnd) return std::unexpected(ssnd.error());
                // SSND opens with two 4-byte fields, offset and block size, and the audio begins
                // after them plus the offset. An offset that leads past the chunk makes `start`
                // reach `end`, which is refused after the walk.
                start = body + 8 + io::u32be(*ssnd, 0);
                end = std::min(body + size, length);
            } else if (id == "NAME" || id == "AUTH") {
                auto name = read_at(file, body, std::min(size, kNameChunk));
                if (!name) return std::unexpected(name.error());
                std::string value = chunk_text(*name);
                if (!value.empty())
                    layout.tags.emplace_back(id == "NAME" ? "TITLE" : "ARTIST", value);
            } else if (id == "ID3 " || id == "id3 ") {
                auto tag = tag_body(file, body, size, length);
                if (!tag) return std::unexpected(tag.error());
                id3v2(*tag, layout.tags, layout.pictures);
            }
            return {};
        });
    if (!walked) return walked;
    if (!have_comm || start >= end) return std::unexpected("AIFF has no COMM or SSND chunk");
    if (layout.bits < 8 || layout.bits > 32 || layout.channels == 0 || layout.sample_rate == 0) {
        return std::unexpected("unsupported AIFF format");
    }
    // Samples take whole bytes: 20 bits in 2 channels make 2 * 3 = 6 bytes a frame. The checks
    // above keep this divisor from being 0.
    const std::uint64_t frame_size = layout.channels * ((layout.bits + 7u) / 8u);
    // The range ends at the frame count from COMM or at the end of the chunk, whichever comes
    // first. The sample count is then derived from the range, so a file cut short reports the
    // frames it still has.
    layout.audio_end = std::min(end, start + frame_size * frames);
    layout.total_samples = (layout.audio_end - start) / frame_size;
    layout.audio_start = start;
    return {};
}

std::expected<std::vector<std::int16_t>, std::string> pcm_i16(const std::filesystem::path& path,
                                                              const OtherLayout& layout,
                                                              std::uint64_t max_frames) {
    auto file = io::open_read(path);
    if (!file) return std::unexpected(file.error());
    const std::uint64_t bytes_per_sample = (layout.bits + 7u) / 8u;
    // The product is formed in 128 bits so that a huge frame count cannot wrap to a small number
    // and slip under the limit. The cast back to 64 bits is sound only after that check.
    const io::UInt128 wanted = static_cast<io::UInt128>(layout.channels) *
                               std::min(layout.total_samples, max_frames) * bytes_per_sample;
    if (wanted > kMaxRead) return std::unexpected("metadata chunk too large");
    auto raw = read_at(*file, layout.audio_start, static_cast<std::uint64_t>(wanted));
    if (!raw) return std::unexpected(raw.error());
    std::vector<std::int16_t> samples;
    // A layout with 0 bits would otherwise divide by zero in the next line and keep the loop from
    // advancing.
    if (bytes_per_sample == 0) return samples;
    samples.reserve(raw->size() / bytes_per_sample);
    const bool wav = layout.format == "wav";
    for (std::size_t p = 0; p + bytes_per_sample <= raw->size(); p += bytes_per_sample) {
        const std::uint8_t* s = raw->data() + p;
        std::uint16_t value;
        // 8-bit WAV samples are unsigned with silence at 0x80, so flipping the top bit makes them
        // signed: 0x80 becomes 0 and 0xFF becomes 0x7F00. AIFF's are signed already. One-byte
        // samples need this branch of their own because the others read two bytes.
        if (bytes_per_sample == 1) {
            value = wav ? static_cast<std::uint16_t>((s[0] << 8) ^ 0x8000)
                        : static_cast<std::uint16_t>(s[0] << 8);
        } else if (layout.big_endian) {
            // Keeps the two most significant bytes and drops the rest without rounding. The 24-bit
            // value 0x123456 becomes 0x1234, here from the first two bytes and in the
            // little-endian branch from the last two.
            value = static_cast<std::uint16_t>((s[0] << 8) | s[1]);
        } else {
            value = static_cast<std::uint16_t>((s[bytes_per_sample - 1] << 8) |
                                               s[bytes_per_sample - 2]);
        }
        samples.push_back(static_cast<std::int16_t>(value));
    }
    return samples;
}

}  // namespace quillet::formats
