#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/formats.hpp"

// Uncompressed PCM in WAV (RIFF) and AIFF/AIFF-C files.
namespace quillet::formats {

// The WAV and AIFF branches of read_other: fill everything but the hash.
std::expected<void, std::string> read_wav(io::FileDescriptor file, std::uint64_t length,
                                          OtherLayout& layout);
std::expected<void, std::string> read_aiff(io::FileDescriptor file, std::uint64_t length,
                                           OtherLayout& layout);

// Appends the entries of a RIFF INFO list (the bytes after "INFO").
void riff_info(View bytes, TagList& tags);

// The first min(total_samples, max_frames) sample frames as signed 16-bit values, channels
// interleaved, for a WAV or AIFF layout from read_other.
std::expected<std::vector<std::int16_t>, std::string> pcm_i16(const std::filesystem::path& path,
                                                              const OtherLayout& layout,
                                                              std::uint64_t max_frames);

}  // namespace quillet::formats
