#include <algorithm>
#include <array>

#include "core/io/byte_order.hpp"
#include "formats/flac_layout.hpp"

namespace quillet::formats {

namespace {

// How much audio the fast path reads after the metadata to check the first two frames, when the
// first frame's own length is not enough.
constexpr std::uint64_t kFastPathAudio = 131072;
// The fast path's first read: the metadata of most files without a picture.
constexpr std::uint64_t kFirstRead = 16384;
// Beyond the longest frame STREAMINFO records, a frame header and the bytes the second frame's
// header test looks at.
constexpr std::uint64_t kFrameHeaderRoom = 64;

// The audio to read first after the metadata: the first frame and the second one's header when
// STREAMINFO bounds the frame length. Any frame test that passes on these bytes passes on more.
std::uint64_t first_frame_reach(const Bytes& bytes, std::uint64_t id3_len) {
    if (bytes.size() < id3_len + 42) return kFastPathAudio;
    const auto info = parse_stream_info(View(bytes).subspan(id3_len + 8, 34));
    if (!info || info->max_frame_size == 0) return kFastPathAudio;
    return std::min<std::uint64_t>(kFastPathAudio, info->max_frame_size + kFrameHeaderRoom);
}

std::unexpected<ReadError> io_error(std::string text) {
    return std::unexpected(ReadError{IoError{std::move(text)}});
}

// Reads exactly `length` bytes at `offset`; a short read is an I/O error.
std::expected<Bytes, ReadError> read_exact(io::FileDescriptor file, std::uint64_t offset,
                                           std::uint64_t length) {
    Bytes out(length);
    auto got = file.read_at(offset, out);
    if (!got) return io_error(got.error());
    if (*got != length) return io_error("unexpected end of file");
    return out;
}

// The first `length` bytes of the file, of which `start` holds the beginning already: only the
// rest is read. Reading less than asked is an I/O error.
std::expected<Bytes, ReadError> extend(io::FileDescriptor file, Bytes start, std::uint64_t length) {
    if (start.size() >= length) {
        start.resize(length);
        return start;
    }
    const std::size_t have = start.size();
    start.resize(length);
    auto got = file.read_at(have, std::span(start).subspan(have));
    if (!got) return io_error(got.error());
    if (have + *got != length) return io_error("unexpected end of file");
    return start;
}

// The clean case: walks the block headers one by one and checks the frames right after the
// last block. Nothing when the whole file must be looked at instead.
//
// The file's first bytes come in one read: the headers of most files' blocks lie in them and are
// taken from there, and the final read adds only what lies beyond, up to the first frame and the
// header of the second when STREAMINFO bounds the frame length. A scan reads most files in two
// calls instead of one per block, and no more audio than the frame test needs.
std::expected<std::optional<FlacLayout>, ReadError> fast_path(io::FileDescriptor file,
                                                              std::uint64_t length) {
    Bytes bytes(std::min(length, kFirstRead));
    auto got = file.read_at(0, bytes);
    if (!got) return io_error(got.error());
    if (*got < 10) return io_error("unexpected end of file");
    bytes.resize(*got);
    // The four bytes at `offset`, from the first read when they lie in it.
    const auto look_at = [&](std::uint64_t offset, Bytes& out) -> std::expected<bool, ReadError> {
        if (offset + 4 <= bytes.size()) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 4, out.begin());
            return true;
        }
        auto read = file.read_at(offset, out);
        if (!read) return io_error(read.error());
        return *read == 4;
    };
    const std::uint64_t id3_len = id3_prefix_length(bytes);
    Bytes marker(4);
    // A marker that cannot be read is left to the whole-file path, like a wrong one.
    const auto marked = look_at(id3_len, marker);
    if (!marked || !*marked || !io::starts_with(marker, 0, "fLaC") || id3_len + 8 > length) {
        return std::nullopt;
    }
    Bytes header(4);
    std::uint64_t p = id3_len + 4;
    for (;;) {
        if (p + 4 > length) return std::nullopt;
        auto seen = look_at(p, header);
        if (!seen) return std::unexpected(seen.error());
        if (!*seen) return io_error("unexpected end of file");
        const std::uint64_t end = p + 4 + io::u24be(header, 1);
        if (end > length) return std::nullopt;
        if ((header[0] & 0x80) == 0) {
            p = end;
            continue;
        }
        const std::uint64_t reach = first_frame_reach(bytes, id3_len);
        auto extended = extend(file, std::move(bytes), std::min(end + reach, length));
        if (!extended) return std::unexpected(extended.error());
        bytes = std::move(*extended);
        auto layout = read_layout(bytes);
        // The first frame not confirmed within its own length: the usual look at the audio.
        if ((!layout || layout->audio_offset != end) && reach < kFastPathAudio &&
            end + reach < length) {
            extended = extend(file, std::move(bytes), std::min(end + kFastPathAudio, length));
            if (!extended) return std::unexpected(extended.error());
            bytes = std::move(*extended);
            layout = read_layout(bytes);
        }
        // Streams whose frames may exceed the usual read need a longer look at their audio.
        if ((!layout || layout->audio_offset != end) && end + kFastPathAudio < length &&
            bytes.size() >= id3_len + 42) {
            const auto info = parse_stream_info(View(bytes).subspan(id3_len + 8, 34));
            const std::uint64_t wanted = info ? second_frame_window(*info) + 32 : 0;
            if (wanted > kFastPathAudio) {
                extended = extend(file, std::move(bytes), std::min(end + wanted, length));
                if (!extended) return std::unexpected(extended.error());
                bytes = std::move(*extended);
                layout = read_layout(bytes);
            }
        }
        if (!layout || layout->audio_offset != end) return std::nullopt;
        bytes.resize(end);
        layout->head = std::move(bytes);
        return std::optional<FlacLayout>(std::move(*layout));
    }
}

}  // namespace

std::expected<FlacLayout, ReadError> read_layout_searching(io::FileDescriptor file,
                                                           std::uint64_t length,
                                                           std::uint64_t window) {
    const auto structure = [](FlacError e) { return std::unexpected(ReadError{e}); };
    auto start = read_exact(file, 0, std::min<std::uint64_t>(length, 10));
    if (!start) return std::unexpected(start.error());
    FlacLayout layout;
    layout.id3_len = id3_prefix_length(*start);
    if (length < layout.id3_len + 4) return structure(FlacError::NoMarker);
    auto marker = read_exact(file, layout.id3_len, 4);
    if (!marker) return std::unexpected(marker.error());
    if (!io::starts_with(*marker, 0, "fLaC")) return structure(FlacError::NoMarker);
    if (length < layout.id3_len + 42) return structure(FlacError::BadStreamInfo);
    auto first_block = read_exact(file, layout.id3_len + 4, 38);
    if (!first_block) return std::unexpected(first_block.error());
    if (((*first_block)[0] & 0x7F) != 0 || io::u24be(*first_block, 1) != 34) {
        return structure(FlacError::BadStreamInfo);
    }
    const auto info = parse_stream_info(View(*first_block).subspan(4));
    if (!info) return structure(FlacError::BadStreamInfo);
    layout.stream_info = *info;

    // The block chain, header by header (the same rule as walk_blocks over the whole file).
    std::uint64_t reach = layout.id3_len + 4;
    while (reach + 4 <= length) {
        auto header = read_exact(file, reach, 4);
        if (!header) return std::unexpected(header.error());
        const std::uint64_t end = reach + 4 + io::u24be(*header, 1);
        const bool last = ((*header)[0] & 0x80) != 0;
        if (last || end > length) {
            if (last && end <= length) layout.metadata_end = reach = end;
            break;
        }
        reach = end;
    }
    const std::uint64_t search_end = std::min(reach + kMaxFrameSearch, length);

    // A frame test at p looks at most at the second-frame window and one header beyond it.
    const std::uint64_t look = second_frame_window(*info) + 32;
    std::optional<std::uint64_t> audio;
    if (layout.metadata_end && *layout.metadata_end < length) {
        auto bytes =
            read_exact(file, *layout.metadata_end, std::min(look, length - *layout.metadata_end));
        if (!bytes) return std::unexpected(bytes.error());
        if (is_first_frame(*bytes, 0, *info)) audio = *layout.metadata_end;
    }
    for (std::uint64_t s = layout.id3_len + 42; !audio && s < search_end && s + 1 < length;
         s += window) {
        auto bytes = read_exact(file, s, std::min(window + look, length - s));
        if (!bytes) return std::unexpected(bytes.error());
        const auto before = static_cast<std::size_t>(std::min(window, search_end - s));
        if (const auto found = find_first_frame_before(*bytes, 0, before, *info))
            audio = s + *found;
    }
    if (!audio) return structure(FlacError::NoAudioFrame);
    layout.audio_offset = *audio;
    auto head = read_exact(file, 0, layout.audio_offset);
    if (!head) return std::unexpected(head.error());
    layout.head = std::move(*head);
    return layout;
}

std::expected<FlacLayout, ReadError> read_layout_from_handle(io::FileDescriptor file) {
    auto length = file.size();
    if (!length) return io_error(length.error());
    if (*length > 9) {
        auto fast = fast_path(file, *length);
        if (!fast) return std::unexpected(fast.error());
        if (*fast) return std::move(**fast);
    }
    return read_layout_searching(file, *length);
}

namespace {

// Reads a file forward in small windows: the block headers of a chain of many small blocks come
// from one read, the header after a large block from one read of its own.
class HeaderReader {
  public:
    explicit HeaderReader(io::FileDescriptor file) : file_(file) {}

    // The four bytes at `offset`, or the I/O error; false when the file ends before them.
    std::expected<bool, ReadError> look_at(std::uint64_t offset, std::span<std::uint8_t, 4> out) {
        if (offset < start_ || offset + 4 > start_ + bytes_.size()) {
            bytes_.resize(kWindow);
            auto got = file_.read_at(offset, bytes_);
            if (!got) return io_error(got.error());
            bytes_.resize(*got);
            start_ = offset;
            if (*got < 4) return false;
        }
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset - start_), 4, out.begin());
        return true;
    }

  private:
    static constexpr std::size_t kWindow = 4096;
    io::FileDescriptor file_;
    std::uint64_t start_ = 0;
    Bytes bytes_;
};

// Whether the first frame starts at `end`, looked at as fast_path looks at it: first as far as
// STREAMINFO bounds the frame, then over the usual length of audio, then over the longer window
// of streams whose frames may exceed it.
std::expected<bool, ReadError> first_frame_at(io::FileDescriptor file, std::uint64_t end,
                                              std::uint64_t length, const StreamInfo& info) {
    const std::uint64_t reach =
        info.max_frame_size == 0
            ? kFastPathAudio
            : std::min<std::uint64_t>(kFastPathAudio, info.max_frame_size + kFrameHeaderRoom);
    std::vector<std::uint64_t> looks = {reach};
    if (reach < kFastPathAudio) looks.push_back(kFastPathAudio);
    if (second_frame_window(info) + 32 > kFastPathAudio) {
        looks.push_back(second_frame_window(info) + 32);
    }
    std::uint64_t looked = 0;
    for (const std::uint64_t look : looks) {
        // More audio than the file holds was looked at already.
        if (looked > 0 && end + looked >= length) break;
        looked = std::min(look, length - end);
        auto audio = read_exact(file, end, looked);
        if (!audio) return std::unexpected(audio.error());
        const bool sync = audio->size() >= 2 && (*audio)[0] == 0xFF && ((*audio)[1] & 0xFE) == 0xF8;
        if (sync && is_first_frame(*audio, 0, info)) return true;
    }
    return false;
}

}  // namespace

std::expected<StreamLayout, ReadError> read_stream_layout(io::FileDescriptor file) {
    const auto whole = [&]() -> std::expected<StreamLayout, ReadError> {
        auto layout = read_layout_from_handle(file);
        if (!layout) return std::unexpected(layout.error());
        return StreamLayout{layout->stream_info, layout->audio_offset};
    };
    auto length = file.size();
    if (!length) return io_error(length.error());
    if (*length < 10) return whole();
    auto start = read_exact(file, 0, 10);
    if (!start) return std::unexpected(start.error());
    const std::uint64_t id3_len = id3_prefix_length(*start);
    if (id3_len + 42 > *length) return whole();
    auto first = read_exact(file, id3_len, 42);
    if (!first) return std::unexpected(first.error());
    if (!io::starts_with(*first, 0, "fLaC") || ((*first)[4] & 0x7F) != 0 ||
        io::u24be(*first, 5) != 34) {
        return whole();
    }
    const auto info = parse_stream_info(View(*first).subspan(8, 34));
    if (!info) return whole();
    HeaderReader headers(file);
    std::array<std::uint8_t, 4> header{};
    for (std::uint64_t p = id3_len + 4; p + 4 <= *length;) {
        auto seen = headers.look_at(p, header);
        if (!seen) return std::unexpected(seen.error());
        if (!*seen) break;
        const std::uint64_t end = p + 4 + io::u24be(header, 1);
        if (end > *length) break;
        if ((header[0] & 0x80) == 0) {
            p = end;
            continue;
        }
        if (end == *length) break;
        auto found = first_frame_at(file, end, *length, *info);
        if (!found) return std::unexpected(found.error());
        if (*found) return StreamLayout{*info, end};
        break;
    }
    return whole();
}

std::expected<FlacLayout, ReadError> read_layout_from_file(const std::filesystem::path& path) {
    auto file = io::open_read(path);
    if (!file) return io_error(file.error());
    return read_layout_from_handle(*file);
}

}  // namespace quillet::formats
