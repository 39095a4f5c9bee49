// libFuzzer target: FLAC layout, comments and pictures, from bytes and from a file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/flac_metadata.hpp"
#include "formats/fuzz/memory_file.hpp"
#include "formats/track_tags.hpp"

// Finds the layout in three ways, from memory, from a file and by a windowed search, and traps
// when they disagree. The file's layout then feeds the comment and picture readers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto layout = formats::read_layout(bytes);
    const fuzzing::MemoryFile file(data, size);
    const auto from_file = formats::read_layout_from_file(file.path());
    // Every path agrees on the structure, the windowed search with any window too.
    if (layout.has_value() != from_file.has_value()) __builtin_trap();
    auto descriptor = io::open_read(file.path());
    // The window is 1 to 61 bytes depending on the input size, so structures get cut at many
    // different places.
    const auto windowed = formats::read_layout_searching(*descriptor, size, 1 + size % 61);
    if (windowed.has_value() != layout.has_value()) __builtin_trap();
    if (windowed && (windowed->audio_offset != layout->audio_offset ||
                     windowed->metadata_end != layout->metadata_end)) {
        __builtin_trap();
    }
    // A disagreement has trapped by now, so from here on all three layouts exist and may be
    // dereferenced.
    if (!from_file) return 0;
    if (from_file->audio_offset != layout->audio_offset ||
        from_file->metadata_end != layout->metadata_end ||
        from_file->head.size() != layout->audio_offset) {
        __builtin_trap();
    }
    const auto comments = formats::read_vorbis_comments(from_file->head, *from_file);
    const TrackTags tags = formats::from_vorbis(comments);
    const auto pictures = formats::read_pictures(from_file->head, *from_file);
    for (const auto& picture : pictures) {
        // A picture without data counts as damaged and must have been left out.
        if (picture.data.empty()) __builtin_trap();
    }
    (void)tags;
    (void)from_file->stream_info.md5_hex();
    return 0;
}
