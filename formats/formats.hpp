#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/io/file_descriptor.hpp"

// The containers besides FLAC (ALAC in MP4, WAV, AIFF): recognition by extension, the common
// reader front and the audio identity that stands in for FLAC's STREAMINFO MD5.
namespace quillet::formats {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;
using TagList = std::vector<std::pair<std::string, std::string>>;
using PictureList = std::vector<Bytes>;

enum class ContainerKind { Flac, Wav, Aiff, Mp4 };

struct OtherLayout {
    std::string format;  // "alac", "wav" or "aiff"
    std::uint32_t sample_rate = 0;
    std::uint8_t channels = 0;
    std::uint8_t bits = 0;
    bool big_endian = false;
    std::uint64_t total_samples = 0;
    std::uint64_t audio_start = 0;
    std::uint64_t audio_end = 0;
    TagList tags;
    PictureList pictures;
    std::array<std::uint8_t, 16> hash{};

    std::string hash_hex() const;
};

// Largest single read of a chunk, atom or tag.
inline constexpr std::uint64_t kMaxRead = 64ull * 1024 * 1024;

std::optional<ContainerKind> container_of(const std::filesystem::path& path);

// Exactly `length` bytes at `offset`: "metadata chunk too large" above 64 MiB, "file is
// truncated" when the file ends first, else the operating system's text.
std::expected<Bytes, std::string> read_at(io::FileDescriptor file, std::uint64_t offset,
                                          std::uint64_t length);

std::uint32_t u32be(View bytes, std::size_t offset);

std::expected<OtherLayout, std::string> read_other(const std::filesystem::path& path,
                                                   ContainerKind kind);

// BLAKE3 over a context text, the sample count, the audio length and the first and last
// 256 KiB of the audio; the first 16 bytes of the digest.
std::expected<std::array<std::uint8_t, 16>, std::string> audio_identity(io::FileDescriptor file,
                                                                        const OtherLayout& layout);

}  // namespace quillet::formats
