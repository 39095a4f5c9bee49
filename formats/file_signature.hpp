#pragma once

#include <cstdint>
#include <string_view>

#include "core/io/file_descriptor.hpp"

namespace quillet::formats {

// True when the open file of `size` bytes begins the way files of the catalogue's format text
// do: "fLaC" (after an ID3v2 tag, if any) for "flac", a RIFF/WAVE header for "wav", a
// FORM/AIFF or FORM/AIFC header for "aiff", and a top-level `ftyp`, `moov` or `mdat` atom for
// "alac"; any other format text accepts each of these. Reads only headers; a read failure gives
// false.
bool has_signature(io::FileDescriptor file, std::uint64_t size, std::string_view format);

}  // namespace quillet::formats
