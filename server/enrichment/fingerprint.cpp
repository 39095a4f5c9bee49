/*
 * Computes a Chromaprint text and a length in whole seconds for a music file. The container
 * decides the route: WAV and AIFF samples are read in one go, and the rest is decoded as FLAC and
 * fed in batches. Both routes reduce the sound to 16-bit samples of at most two channels, stop
 * after the same number of seconds and pass through start, feed and finish in that order. The
 * length comes from the stream's header data, so the cut does not shorten it.
 */
#include "server/enrichment/fingerprint.hpp"

#include <vector>

#include <fmt/format.h>

#include "formats/formats.hpp"
#include "formats/pcm_reader.hpp"
#include "lib/chromaprint/fingerprinter.hpp"
#include "lib/flac/decoder.hpp"

namespace quillet::enrichment {

namespace {

constexpr std::uint64_t seconds_used = 120;
// Counted in samples, not bytes.
constexpr std::size_t feed_size = 65536;

// The fingerprinter is told of two channels at most, so callers must drop the others before
// feeding: with six channels it expects pairs, not groups of six.
std::expected<chromaprint::Fingerprinter, std::string> start(unsigned rate, unsigned channels) {
    auto started = chromaprint::Fingerprinter::start(static_cast<int>(rate),
                                                     static_cast<int>(std::min(channels, 2u)));
    if (!started) return std::unexpected(fmt::format("fingerprint: {}", started.error()));
    return started;
}

std::expected<std::string, std::string> finish(chromaprint::Fingerprinter& fingerprinter) {
    auto text = fingerprinter.finish();
    if (!text) return std::unexpected(fmt::format("fingerprint: {}", text.error()));
    return text;
}

// Scales to the full 16-bit range by shifting: the 24-bit 0x123456 becomes 0x1234 and the 8-bit
// 0x12 becomes 0x1200. Extra low bits are cut off, not rounded.
std::int16_t to_16_bits(std::int32_t sample, unsigned bits) {
    if (bits <= 16) return static_cast<std::int16_t>(sample << (16 - bits));
    return static_cast<std::int16_t>(sample >> (bits - 16));
}

std::expected<Fingerprint, std::string> fingerprint_flac(const std::filesystem::path& path) {
    auto decoder = flac::Decoder::open(path);
    if (!decoder) return std::unexpected(fmt::format("cannot decode: {}", decoder.error()));
    const flac::StreamInfo info = decoder->info();
    Fingerprint out;
    out.duration = info.total_samples / info.sample_rate;
    auto fingerprinter = start(info.sample_rate, info.channels);
    if (!fingerprinter) return std::unexpected(fingerprinter.error());

    // Counts single values over all channels, as the decoded frames are interleaved: 44100 Hz with
    // 6 channels gives 44100 * 6 * 120 = 31752000.
    std::uint64_t remaining = std::uint64_t{info.sample_rate} * info.channels * seconds_used;
    std::vector<std::int32_t> frame;
    std::vector<std::int16_t> buffer;
    // The size check comes after a whole frame is added, so the buffer can pass feed_size; the
    // extra room avoids most regrowth.
    buffer.reserve(feed_size + 65536);
    while (remaining > 0) {
        auto more = decoder->next_frame(frame);
        if (!more) return std::unexpected(fmt::format("cannot decode: {}", more.error()));
        // The end of the stream before the limit is no error: a short file is fingerprinted as a
        // whole.
        if (!*more) break;
        // Cuts the last frame so that the sound ends exactly at the limit, wherever the frame
        // borders fall.
        const std::size_t take = std::min<std::uint64_t>(frame.size(), remaining);
        remaining -= take;
        for (std::size_t i = 0; i < take; ++i) {
            // The remainder is the channel of the value: with 6 channels, indices 0, 1, 6 and 7
            // stay and 2 to 5 are skipped.
            if (info.channels >= 3 && i % info.channels >= 2) continue;
            buffer.push_back(to_16_bits(frame[i], info.bits_per_sample));
        }
        if (buffer.size() >= feed_size) {
            if (auto fed = fingerprinter->feed(buffer); !fed)
                return std::unexpected(fmt::format("fingerprint: {}", fed.error()));
            buffer.clear();
        }
    }
    // Whatever is left below feed_size still has to go in before finish().
    if (auto fed = fingerprinter->feed(buffer); !fed)
        return std::unexpected(fmt::format("fingerprint: {}", fed.error()));
    auto text = finish(*fingerprinter);
    if (!text) return std::unexpected(text.error());
    out.text = std::move(*text);
    return out;
}

std::expected<Fingerprint, std::string> fingerprint_pcm(const std::filesystem::path& path,
                                                        formats::ContainerKind kind) {
    auto layout = formats::read_other(path, kind);
    if (!layout) return std::unexpected(layout.error());
    auto fingerprinter = start(layout->sample_rate, layout->channels);
    if (!fingerprinter) return std::unexpected(fingerprinter.error());
    // This limit leaves out the channel count, unlike the one for FLAC.
    auto samples =
        formats::pcm_i16(path, *layout, std::uint64_t{layout->sample_rate} * seconds_used);
    if (!samples) return std::unexpected(samples.error());
    if (layout->channels >= 3) {
        std::vector<std::int16_t> two;
        // The division drops an incomplete frame at the end, which keeps both reads below inside
        // the samples.
        const std::size_t frames = samples->size() / layout->channels;
        for (std::size_t f = 0; f < frames; ++f) {
            two.push_back((*samples)[f * layout->channels]);
            two.push_back((*samples)[f * layout->channels + 1]);
        }
        *samples = std::move(two);
    }
    if (auto fed = fingerprinter->feed(*samples); !fed)
        return std::unexpected(fmt::format("fingerprint: {}", fed.error()));
    auto text = finish(*fingerprinter);
    if (!text) return std::unexpected(text.error());
    // Avoids a division by zero when the layout has no rate.
    const std::uint64_t rate = layout->sample_rate == 0 ? 1 : layout->sample_rate;
    return Fingerprint{.duration = layout->total_samples / rate, .text = std::move(*text)};
}

}  // namespace

// A file of unknown kind equals none of the values compared here and falls through to the FLAC
// decoder, whose error then describes it. MP4 is refused before the file is opened.
std::expected<Fingerprint, std::string> fingerprint(const std::filesystem::path& path) {
    const auto kind = formats::container_of(path);
    if (kind == formats::ContainerKind::Mp4)
        return std::unexpected("fingerprints are not available for ALAC files yet");
    if (kind == formats::ContainerKind::Wav || kind == formats::ContainerKind::Aiff)
        return fingerprint_pcm(path, *kind);
    return fingerprint_flac(path);
}

}  // namespace quillet::enrichment
