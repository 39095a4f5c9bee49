/*
 * Makes test audio with command-line tools and collects samples in one common form, signed 32-bit
 * integers, so that a decoder's output can be compared with a reference tool's. make_source_wav
 * writes the source file, and reference_samples has flac or ffmpeg decode an encoded file to raw
 * bytes that read_raw widens. decode_in_blocks drives the decoder under test over the same bytes
 * and gathers what it returns.
 */
#include "app/PlaybackKit/decoding/decoding_fixture.hpp"

#include <algorithm>

#include "formats/audio_fixture.hpp"

namespace quillet::playback::testing {

using formats::testing::quote;
using formats::testing::run;

void make_source_wav(const std::filesystem::path& path, const Tone& tone) {
    // Two generators (a tone, pink noise) mixed differently into each channel, so that
    // interleaving faults show.
    const std::string remix = tone.channels == 1 ? "remix -" : "remix 1,2 1v0.6,2v0.3";
    run("sox -R -n -r " + std::to_string(tone.rate) + " -b " + std::to_string(tone.bits) + " " +
        quote(path.string()) + " synth " + std::to_string(tone.seconds) + " sine 440 pinknoise " +
        remix + " vol 0.45");
}

std::vector<std::int32_t> read_raw(const std::filesystem::path& path, int bytes_per_sample) {
    const Bytes bytes = formats::testing::read_file(path);
    const auto width = static_cast<std::size_t>(bytes_per_sample);
    // The division drops an incomplete sample at the end of the file.
    std::vector<std::int32_t> samples(bytes.size() / width);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::uint32_t v = 0;
        for (std::size_t b = 0; b < width; ++b)
            v |= std::uint32_t{bytes[i * width + b]} << (8 * b);
        // Moves the sample's sign bit up to bit 31, then shifts back arithmetically to spread it:
        // the 24-bit value FFFFFE becomes FFFFFE00 and then -2. At four bytes the shift is 0.
        const int unused = 32 - 8 * bytes_per_sample;
        samples[i] = static_cast<std::int32_t>(v << unused) >> unused;
    }
    return samples;
}

std::vector<std::int32_t> reference_samples(const std::filesystem::path& path, int bits) {
    const std::string raw = path.string() + ".reference.raw";
    // Rounded up to whole bytes: 16 bits take 2, 20 bits take 3.
    const int width = (bits + 7) / 8;
    if (path.extension() == ".flac") {
        run("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " + quote(raw) +
            " " + quote(path.string()));
    } else {
        const std::string format = "s" + std::to_string(width * 8) + "le";
        run("ffmpeg -v error -y -i " + quote(path.string()) + " -f " + format + " -c:a pcm_" +
            format + " " + quote(raw));
    }
    auto samples = read_raw(raw, width);
    // ffmpeg widens 20-bit samples into 24-bit slots, left-justified.
    if (bits < 8 * width) {
        for (auto& s : samples)
            s >>= 8 * width - bits;
    }
    return samples;
}

// `block_size` must be above zero, or the loop would not advance. A failed feed ends the run at
// once and leaves `bits` and `rate` at 0, while samples decoded before it are kept.
Decoded decode_in_blocks(StreamDecoding& decoder, std::span<const std::uint8_t> bytes,
                         std::size_t block_size) {
    Decoded out;
    auto take = [&](DecodeResult result) {
        if (!result) {
            if (out.error.empty()) out.error = result.error().text;
            return false;
        }
        if (*result) {
            out.samples.insert(out.samples.end(), (*result)->samples.begin(),
                               (*result)->samples.end());
            out.channels = (*result)->channels;
        }
        return true;
    };
    for (std::size_t at = 0; at < bytes.size(); at += block_size) {
        if (!take(decoder.feed(bytes.subspan(at, std::min(block_size, bytes.size() - at))))) {
            return out;
        }
    }
    // The return value is not needed, as no feeding follows; an error from finish is still
    // recorded by `take`.
    take(decoder.finish());
    out.bits = decoder.bits_per_sample();
    out.rate = decoder.sample_rate().value_or(0);
    return out;
}

}  // namespace quillet::playback::testing
