// libFuzzer target: the MP4 atom walk, the ALAC track, iTunes tags and the fast-start head.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/fuzz/memory_file.hpp"
#include "formats/mp4_reader.hpp"
#include "formats/track_tags.hpp"

// Runs the path-based MP4 readers on a memory file and then the helpers directly on the raw bytes,
// which get them past the outer structure that most random input lacks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    const fuzzing::MemoryFile file(data, size);
    if (const auto layout = formats::read_other(file.path(), formats::ContainerKind::Mp4)) {
        // A layout that was accepted must describe a range inside the input.
        if (layout->audio_start > layout->audio_end || layout->audio_end > size) __builtin_trap();
        (void)formats::from_vorbis(layout->tags);
    }
    // The result has two levels, and both must hold a value before the fields are read.
    if (const auto fast = formats::mp4_fast_start(file.path()); fast && *fast) {
        if ((*fast)->mdat_start > (*fast)->mdat_end || (*fast)->mdat_end > size) __builtin_trap();
    }
    // The in-memory helpers on the raw bytes.
    const std::span<const std::uint8_t> bytes(data, size);
    formats::TagList tags;
    formats::PictureList pictures;
    formats::itunes_tags(bytes, tags, pictures);
    (void)formats::find(bytes, {"moov", "udta", "meta", "ilst"});
    // The input is const and must stay unchanged, so the offsets are patched in a copy, up or down
    // depending on whether the size is odd.
    std::vector<std::uint8_t> copy(data, data + size);
    (void)formats::patch_offsets(copy, 0, size % 2 ? 1000 : -1000);
    return 0;
}
