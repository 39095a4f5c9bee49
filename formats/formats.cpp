/*
 * Reads WAV, AIFF and MP4 files through one front and gives their audio an identity. container_of
 * picks the kind from the file name alone; read_other opens the file and passes it to the reader
 * for that kind, which fills an OtherLayout. Then audio_identity hashes the two ends of the audio
 * range found by that reader, so the reader has to run first. Failures come back as text in
 * std::expected.
 */
#include "formats/formats.hpp"

#include <algorithm>

#include "core/hash/blake3.hpp"
#include "core/io/byte_order.hpp"
#include "core/text/hex.hpp"
#include "core/text/utf8.hpp"
#include "formats/mp4_reader.hpp"
#include "formats/pcm_reader.hpp"

namespace quillet::formats {

namespace {

// The size of the piece hashed at each end of the audio. It and the context text are part of the
// identity: change either and new identities no longer match those computed before.
constexpr std::uint64_t kIdentityPiece = 262144;
constexpr std::string_view kIdentityContext = "quillet-audio-v1";

// A fixed byte order keeps the identity the same on any machine.
void append_le64(hash::Hasher& hasher, std::uint64_t value) {
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    hasher.update(bytes);
}

}  // namespace

std::string OtherLayout::hash_hex() const {
    return text::to_hex(hash);
}

std::optional<ContainerKind> container_of(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A dot in first place begins a hidden file's name, not an extension: ".flac" has none, while
    // "..flac" has its last dot at position 1 and counts as FLAC.
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string extension = name.substr(dot + 1);
    if (extension.empty() || !text::is_valid_utf8(extension)) return std::nullopt;
    for (char& c : extension) {
        // Changes ASCII letters only, so the result does not depend on the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == "flac") return ContainerKind::Flac;
    if (extension == "wav" || extension == "wave") return ContainerKind::Wav;
    if (extension == "aif" || extension == "aiff" || extension == "aifc")
        return ContainerKind::Aiff;
    if (extension == "m4a") return ContainerKind::Mp4;
    return std::nullopt;
}

std::expected<Bytes, std::string> read_at(io::FileDescriptor file, std::uint64_t offset,
                                          std::uint64_t length) {
    // Checked before the buffer is made, so a damaged length field cannot cause a huge allocation.
    // Exactly kMaxRead is still allowed.
    if (length > kMaxRead) return std::unexpected("metadata chunk too large");
    Bytes out(length);
    auto got = file.read_at(offset, out);
    if (!got) return std::unexpected(got.error());
    // A short read would leave zeros at the end of the buffer that look like file content.
    if (*got != length) return std::unexpected("file is truncated");
    return out;
}

std::uint32_t u32be(View bytes, std::size_t offset) {
    return io::u32be(bytes, offset);
}

std::expected<std::array<std::uint8_t, 16>, std::string> audio_identity(io::FileDescriptor file,
                                                                        const OtherLayout& layout) {
    // Relies on audio_end not lying before audio_start, since the unsigned difference would wrap.
    const std::uint64_t length = layout.audio_end - layout.audio_start;
    hash::Hasher hasher;
    hasher.update(kIdentityContext);
    append_le64(hasher, layout.total_samples);
    append_le64(hasher, length);
    // The size of this buffer decides how much hash_piece reads, so it is set anew before the last
    // piece.
    Bytes buffer(std::min(length, kIdentityPiece));
    const auto hash_piece = [&](std::uint64_t offset) -> std::expected<void, std::string> {
        auto got = file.read_at(offset, buffer);
        if (!got) return std::unexpected(got.error());
        if (*got != buffer.size()) return std::unexpected("file is truncated");
        hasher.update(buffer);
        return {};
    };
    // The last piece never starts before the audio. With audio from 44 to 300044 it starts at
    // 37900 and overlaps the first piece; with 100000 bytes of audio both pieces are the whole
    // audio, which is hashed twice. The overlap is part of the identity and must stay.
    const std::uint64_t last_start =
        std::max(layout.audio_start,
                 layout.audio_end < kIdentityPiece ? 0 : layout.audio_end - kIdentityPiece);
    if (auto first = hash_piece(layout.audio_start); !first) return std::unexpected(first.error());
    buffer.resize(std::min(layout.audio_end - last_start, kIdentityPiece));
    if (auto last = hash_piece(last_start); !last) return std::unexpected(last.error());
    const hash::Digest digest = hasher.finish();
    std::array<std::uint8_t, 16> out{};
    std::copy_n(digest.begin(), 16, out.begin());
    return out;
}

std::expected<OtherLayout, std::string> read_other(const std::filesystem::path& path,
                                                   ContainerKind kind) {
    auto file = io::open_read(path);
    if (!file) return std::unexpected(file.error());
    auto length = file->size();
    if (!length) return std::unexpected(length.error());
    OtherLayout layout;
    std::expected<void, std::string> read;
    switch (kind) {
        case ContainerKind::Wav:
            read = read_wav(*file, *length, layout);
            break;
        case ContainerKind::Aiff:
            read = read_aiff(*file, *length, layout);
            break;
        case ContainerKind::Mp4:
            read = read_mp4(*file, *length, layout);
            break;
        default:
            return std::unexpected("FLAC is read by the FLAC reader");
    }
    if (!read) return std::unexpected(read.error());
    // Uses the sample count and audio range that the reader has just stored in the layout.
    auto identity = audio_identity(*file, layout);
    if (!identity) return std::unexpected(identity.error());
    layout.hash = *identity;
    return layout;
}

}  // namespace quillet::formats
