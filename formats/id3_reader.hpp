#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/formats.hpp"

// ID3v2.3 and ID3v2.4 tags (as stored in WAV and AIFF chunks), read into Vorbis comment names.
namespace quillet::formats {

// Reads the tag starting at the first byte; appends texts and pictures. Never fails.
void id3v2(View bytes, TagList& tags, PictureList& pictures);

// The text of a text frame body (encoding byte first); several values are joined with "; ".
std::string id3_text(View body);

std::uint32_t syncsafe(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3);

// The Vorbis comment name for a free-form description (ID3 TXXX, MP4 "----" items).
std::string vorbis_key_for(std::string_view description);

}  // namespace quillet::formats
