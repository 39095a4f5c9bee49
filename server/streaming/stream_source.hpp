#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/io/file_descriptor.hpp"

// What one stream request sends: a prefix built in memory, then a span of the audio file.
namespace quillet::streaming {

struct StreamSource {
    std::vector<std::uint8_t> prefix;
    std::filesystem::path path;
    std::string content_type;
    std::uint64_t start = 0;  // first file byte of the span
    std::uint64_t end = 0;    // end of the span (exclusive); before `start` means empty
    // The file at `path`, already opened and checked; when absent, `path` is opened.
    std::shared_ptr<const io::UniqueFileDescriptor> file;

    std::uint64_t file_length() const { return end > start ? end - start : 0; }
    std::uint64_t total() const { return prefix.size() + file_length(); }
};

// The header of a normalised FLAC stream: "fLaC", then one STREAMINFO block flagged as the last
// metadata block, holding the given body.
std::vector<std::uint8_t> normalised_flac_prefix(std::span<const std::uint8_t> stream_info);

}  // namespace quillet::streaming
