// libFuzzer target: ID3v2 tags and their text frames.
#include <cstddef>
#include <cstdint>

#include "formats/id3_reader.hpp"
#include "formats/track_tags.hpp"

// Feeds the same bytes to the tag reader and, as a bare text frame, to id3_text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    const std::span<const std::uint8_t> bytes(data, size);
    formats::TagList tags;
    formats::PictureList pictures;
    formats::id3v2(bytes, tags, pictures);
    std::size_t total = 0;
    for (const auto& picture : pictures)
        total += picture.size();
    // Pictures are copied from separate frames of the input, so together they cannot be larger
    // than it.
    if (total > size) __builtin_trap();
    (void)formats::from_vorbis(tags);
    (void)formats::id3_text(bytes);
    return 0;
}
