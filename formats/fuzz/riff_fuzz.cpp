// libFuzzer target: WAV and AIFF chunk walks, INFO lists and sample conversion.
#include <cstddef>
#include <cstdint>

#include "formats/fuzz/memory_file.hpp"
#include "formats/pcm_reader.hpp"
#include "formats/track_tags.hpp"

// Tries the same input as WAV and as AIFF, then as a bare INFO list.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet;
    const fuzzing::MemoryFile file(data, size);
    for (const auto kind : {formats::ContainerKind::Wav, formats::ContainerKind::Aiff}) {
        const auto layout = formats::read_other(file.path(), kind);
        // Rejecting the input is a normal outcome; the checks below apply to accepted layouts.
        if (!layout) continue;
        // audio_identity subtracts the start from the end, so a reversed range must not get
        // through.
        if (layout->audio_start > layout->audio_end || layout->audio_end > size) __builtin_trap();
        // A reader has to refuse a file with no sample rate or no channels instead of passing on
        // zeros.
        if (layout->sample_rate == 0 || layout->channels == 0) __builtin_trap();
        (void)formats::from_vorbis(layout->tags);
        (void)formats::pcm_i16(file.path(), *layout, 4096);
    }
    formats::TagList tags;
    formats::riff_info({data, size}, tags);
    return 0;
}
