#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace quillet::flac {

// Reads the FLAC file as a player built on libFLAC does, strictly: every metadata block is parsed
// (not only STREAMINFO), within libFLAC's own limits such as its 100,000 Vorbis comments, and the
// first audio frame is decoded. The error is libFLAC's description of what it refused, or the
// system's. A file whose stream holds no frame at all passes once its metadata did.
std::expected<void, std::string> check_stream(const std::filesystem::path& path);

}  // namespace quillet::flac
