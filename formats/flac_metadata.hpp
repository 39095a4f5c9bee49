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

// A picture as it lies in the bytes it was read from: `data` views them.
struct PictureView {
    std::uint32_t picture_type = 0;
    std::string mime;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    View data;  // never empty
};

// PICTURE blocks and METADATA_BLOCK_PICTURE comments, front covers first.
std::vector<Picture> read_pictures(View head, const FlacLayout& layout);

// The pictures read_pictures gives, in its order, without copying them: a PICTURE block's picture
// is viewed in `head`, a METADATA_BLOCK_PICTURE comment's in the comment's Base64 decoding, which
// is added to `decoded`. A picture can take 16 MiB; its reader holds it once.
std::vector<PictureView> view_pictures(View head, const FlacLayout& layout,
                                       std::vector<Bytes>& decoded);

std::optional<Picture> parse_picture(View body);

}  // namespace quillet::formats
