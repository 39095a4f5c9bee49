#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/io/file_descriptor.hpp"

// How a FLAC file is laid out, found without decoding audio: the ID3v2 prefix, the metadata
// block chain, STREAMINFO and the first audio frame.
namespace quillet::formats {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

struct StreamInfo {
    std::uint16_t min_block_size = 0;
    std::uint16_t max_block_size = 0;
    std::uint32_t max_frame_size = 0;  // 0 = unknown
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
    std::uint8_t bits = 0;
    std::uint64_t total_samples = 0;  // 0 = unknown
    std::array<std::uint8_t, 16> md5{};
    std::array<std::uint8_t, 34> body{};  // the block body exactly as in the file

    std::string md5_hex() const;
};

struct FlacLayout {
    std::uint64_t id3_len = 0;
    StreamInfo stream_info;
    std::optional<std::uint64_t> metadata_end;
    std::uint64_t audio_offset = 0;
    Bytes head;  // bytes [0, audio_offset); empty from read_layout(bytes)

    // The metadata chain is complete and the first frame follows it directly.
    bool is_clean() const { return metadata_end && *metadata_end == audio_offset; }
};

enum class FlacError { NoMarker, BadStreamInfo, NoAudioFrame };
std::string to_string(FlacError error);

// An operating-system failure (its text) or a structure error.
struct IoError {
    std::string text;
};
struct ReadError {
    std::variant<IoError, FlacError> error;
    std::string message() const;
};

// One accepted frame header.
struct FrameHeader {
    std::size_t length = 0;    // header bytes, CRC-8 included
    std::uint64_t number = 0;  // frame number, or sample number for variable-blocksize streams
    std::uint32_t block_size = 0;
    bool variable_blocksize = false;
};

// CRC-8 of frame headers (polynomial 0x07, initial value 0).
std::uint8_t crc8(View bytes);

// Length of an ID3v2 tag at the start of the bytes (header, body and footer), 0 when none.
std::uint64_t id3_prefix_length(View bytes);

// The end of the metadata chain walked from `start`: present when it ends with a last-flagged
// block lying wholly inside the bytes.
std::optional<std::uint64_t> walk_blocks(View bytes, std::uint64_t start);

// How far past the metadata the first audio frame is looked for. Past the end of a complete
// chain, or past the header where a broken chain stopped (a block body is below 16 MiB, so a
// frame right after a damaged block is still within reach). Without this bound a file of zeros
// behind a valid head, sparse and of any size, would be searched to its end.
inline constexpr std::uint64_t kMaxFrameSearch = std::uint64_t{16} << 20;

// Decodes a 34-byte STREAMINFO body; nothing when the sample rate is 0.
std::optional<StreamInfo> parse_stream_info(View body);

std::optional<FrameHeader> frame_header(View bytes, std::size_t position, std::uint8_t bits);

// How far from a frame candidate the second frame is looked for: 64 KiB, or more when the
// stream's frames may be larger than that.
std::uint64_t second_frame_window(const StreamInfo& info);

bool is_first_frame(View bytes, std::size_t position, const StreamInfo& info);
std::optional<std::size_t> find_first_frame(View bytes, std::size_t start, const StreamInfo& info);
// The same search over the positions before `end` only (for a window of a larger file).
std::optional<std::size_t> find_first_frame_before(View bytes, std::size_t start, std::size_t end,
                                                   const StreamInfo& info);

// The layout of bytes that start at the beginning of a file; `head` stays empty.
std::expected<FlacLayout, FlacError> read_layout(View bytes);

std::expected<FlacLayout, ReadError> read_layout_from_handle(io::FileDescriptor file);

// The whole-file reading of a file whose metadata chain is broken or whose first frame does
// not follow it: the same answer as read_layout over all its bytes, searched in windows of
// `window` bytes (plus the second-frame window) so that memory stays bounded by the window
// and `head`, whatever the file's size.
std::expected<FlacLayout, ReadError> read_layout_searching(io::FileDescriptor file,
                                                           std::uint64_t length,
                                                           std::uint64_t window = 1 << 20);
std::expected<FlacLayout, ReadError> read_layout_from_file(const std::filesystem::path& path);

// What serving a file's audio needs of its layout: STREAMINFO and where the first frame starts.
struct StreamLayout {
    StreamInfo stream_info;
    std::uint64_t audio_offset = 0;
};

// The answer of read_layout_from_handle, read without the bodies of the metadata blocks: a clean
// file costs its block headers, STREAMINFO and the look at its first frames, whatever pictures it
// carries. A file whose first frame does not follow its metadata is read as that reader reads it.
std::expected<StreamLayout, ReadError> read_stream_layout(io::FileDescriptor file);

}  // namespace quillet::formats
