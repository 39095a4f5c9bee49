#include <algorithm>

#include "server/library/byte_order.hpp"
#include "server/library/flac_layout.hpp"

namespace quillet::flac {

namespace {

// How much audio the fast path reads after the metadata to check the first two frames.
constexpr std::uint64_t kFastPathAudio = 131072;

std::unexpected<ReadError> io_error(std::string text) {
    return std::unexpected(ReadError{IoError{std::move(text)}});
}

// Reads exactly `length` bytes at `offset`; a short read is an I/O error.
std::expected<Bytes, ReadError> read_exact(files::FileDescriptor file, std::uint64_t offset,
                                           std::uint64_t length) {
    Bytes out(length);
    auto got = file.read_at(offset, out);
    if (!got) return io_error(got.error());
    if (*got != length) return io_error("unexpected end of file");
    return out;
}

// The clean case: walks the block headers one by one and checks the frames right after the
// last block. Nothing when the whole file must be looked at instead.
std::expected<std::optional<FlacLayout>, ReadError> fast_path(files::FileDescriptor file,
                                                              std::uint64_t length) {
    auto start = read_exact(file, 0, 10);
    if (!start) return std::unexpected(start.error());
    const std::uint64_t id3_len = id3_prefix_length(*start);
    Bytes marker(4);
    auto got = file.read_at(id3_len, marker);
    if (!got || *got != 4 || !bytes::starts_with(marker, 0, "fLaC") || id3_len + 8 > length) {
        return std::nullopt;
    }
    std::uint64_t p = id3_len + 4;
    for (;;) {
        if (p + 4 > length) return std::nullopt;
        auto header = read_exact(file, p, 4);
        if (!header) return std::unexpected(header.error());
        const std::uint64_t end = p + 4 + bytes::u24be(*header, 1);
        if (end > length) return std::nullopt;
        if (((*header)[0] & 0x80) == 0) {
            p = end;
            continue;
        }
        auto bytes = read_exact(file, 0, std::min(end + kFastPathAudio, length));
        if (!bytes) return std::unexpected(bytes.error());
        auto layout = read_layout(*bytes);
        // Streams whose frames may exceed the usual read need a longer look at their audio.
        if ((!layout || layout->audio_offset != end) && end + kFastPathAudio < length &&
            bytes->size() >= id3_len + 42) {
            const auto info = parse_stream_info(View(*bytes).subspan(id3_len + 8, 34));
            const std::uint64_t wanted = info ? second_frame_window(*info) + 32 : 0;
            if (wanted > kFastPathAudio) {
                bytes = read_exact(file, 0, std::min(end + wanted, length));
                if (!bytes) return std::unexpected(bytes.error());
                layout = read_layout(*bytes);
            }
        }
        if (!layout || layout->audio_offset != end) return std::nullopt;
        bytes->resize(end);
        layout->head = std::move(*bytes);
        return std::optional<FlacLayout>(std::move(*layout));
    }
}

}  // namespace

std::expected<FlacLayout, ReadError> read_layout_from_handle(files::FileDescriptor file) {
    auto length = file.size();
    if (!length) return io_error(length.error());
    if (*length > 9) {
        auto fast = fast_path(file, *length);
        if (!fast) return std::unexpected(fast.error());
        if (*fast) return std::move(**fast);
    }
    auto bytes = read_exact(file, 0, *length);
    if (!bytes) return std::unexpected(bytes.error());
    auto layout = read_layout(*bytes);
    if (!layout) return std::unexpected(ReadError{layout.error()});
    bytes->resize(layout->audio_offset);
    bytes->shrink_to_fit();
    layout->head = std::move(*bytes);
    return std::move(*layout);
}

std::expected<FlacLayout, ReadError> read_layout_from_file(const std::filesystem::path& path) {
    auto file = files::open_read(path);
    if (!file) return io_error(file.error());
    return read_layout_from_handle(*file);
}

}  // namespace quillet::flac
