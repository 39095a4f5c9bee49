#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

// The Chromaprint fingerprint of the first 120 seconds of a music file. Any thread; no lock.
namespace quillet::enrichment {

struct Fingerprint {
    std::uint64_t duration = 0;  // whole seconds of the whole file
    std::string text;            // compressed, URL-safe Base64 without padding
};

// By extension: m4a is refused, WAV and AIFF are read as PCM, everything else is decoded as
// FLAC. The error is the sentence of the step that failed ("cannot decode: ...").
std::expected<Fingerprint, std::string> fingerprint(const std::filesystem::path& path);

}  // namespace quillet::enrichment
