#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/flac_layout.hpp"

// The Vorbis comments and embedded pictures in a FLAC file's metadata head. Lenient: damaged
// blocks yield fewer entries, never an error.
namespace quillet::formats {

struct Picture {
    std::uint32_t picture_type = 0;  // 3 = front cover
    std::string mime;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes data;  // never empty
};

using TagList = std::vector<std::pair<std::string, std::string>>;

// The largest picture a FLAC PICTURE block holds beside its header (the block length has 24
// bits): the limit of covers written into files, and of cover files read beside them.
inline constexpr std::size_t kMaxPictureBytes = 16773120;

// Raw comment entries of the first VORBIS_COMMENT block: (upper-cased key, value bytes).
std::vector<std::pair<std::string, Bytes>> vorbis_entries(View bytes, std::uint64_t id3_len,
                                                          std::uint64_t audio_offset);

// The comments as texts, METADATA_BLOCK_PICTURE entries left out.
TagList read_vorbis_comments(View head, const FlacLayout& layout);

// PICTURE blocks and METADATA_BLOCK_PICTURE comments, front covers first.
std::vector<Picture> read_pictures(View head, const FlacLayout& layout);

std::optional<Picture> parse_picture(View body);

}  // namespace quillet::formats
