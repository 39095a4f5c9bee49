/*
 * Builds the packet list of the first track that has an ALAC configuration by joining three of its
 * sample tables. Chunk offsets and sample sizes are read into vectors first, then the
 * sample-to-chunk runs are walked once to give samples their file positions. A missing table ends
 * the read with an error, while a stated count larger than its table is cut to the entries
 * present.
 */
#include "app/PlaybackKit/decoding/mp4_alac_track.hpp"

#include <algorithm>
#include <optional>

#include "core/io/byte_order.hpp"
#include "formats/mp4_reader.hpp"

namespace quillet::playback {

namespace {

using io::View;

// A table's entry count, limited to the entries its body really holds.
std::uint32_t entries(View body, std::size_t header, std::size_t entry_size) {
    if (body.size() < header) return 0;
    // The count is the header's last four bytes. A 20-byte body with an 8-byte header and 4-byte
    // entries yields at most (20 - 8) / 4 = 3, whatever it states, so the loops over the tables
    // stay inside the body.
    const std::uint32_t stated = io::u32be(body, header - 4);
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(stated, (body.size() - header) / entry_size));
}

std::expected<std::vector<std::uint64_t>, std::string> chunk_offsets(View stbl) {
    std::vector<std::uint64_t> offsets;
    // 32-bit offsets win when both tables exist; either kind is widened to 64 bits.
    if (const auto stco = formats::find(stbl, {"stco"})) {
        const std::uint32_t count = entries(*stco, 8, 4);
        for (std::uint32_t i = 0; i < count; ++i)
            offsets.push_back(io::u32be(*stco, 8 + std::size_t{i} * 4));
    } else if (const auto co64 = formats::find(stbl, {"co64"})) {
        const std::uint32_t count = entries(*co64, 8, 8);
        for (std::uint32_t i = 0; i < count; ++i)
            offsets.push_back(io::u64be(*co64, 8 + std::size_t{i} * 8));
    } else {
        return std::unexpected("no chunk offsets in the ALAC track");
    }
    return offsets;
}

std::expected<std::vector<std::uint32_t>, std::string> sample_sizes(View stbl) {
    const auto stsz = formats::find(stbl, {"stsz"});
    if (!stsz || stsz->size() < 12) return std::unexpected("no sample sizes in the ALAC track");
    const std::uint32_t fixed = io::u32be(*stsz, 4);
    const std::uint32_t stated = io::u32be(*stsz, 8);
    if (fixed != 0) {
        // A fixed size needs no table; cap the count at what a file could hold.
        const std::uint32_t count = std::min<std::uint32_t>(stated, 1u << 26);
        return std::vector<std::uint32_t>(count, fixed);
    }
    const std::uint32_t count = entries(*stsz, 12, 4);
    std::vector<std::uint32_t> sizes(count);
    for (std::uint32_t i = 0; i < count; ++i)
        sizes[i] = io::u32be(*stsz, 12 + std::size_t{i} * 4);
    return sizes;
}

}  // namespace

std::expected<Mp4AlacTrack, std::string> read_alac_track(std::span<const std::uint8_t> moov) {
    std::optional<View> trak;
    std::optional<View> config;
    for (const auto& child : formats::child_atoms(moov)) {
        if (child.kind != "trak") continue;
        // Both optionals are set together here, so testing `config` after the loop also vouches
        // for `trak`.
        if ((config = formats::alac_config(child.body))) {
            trak = child.body;
            break;
        }
    }
    if (!config) return std::unexpected("no ALAC track in the movie");
    const auto stbl = formats::find(*trak, {"mdia", "minf", "stbl"});
    if (!stbl) return std::unexpected("no sample table in the ALAC track");

    Mp4AlacTrack track;
    const std::uint32_t atom_size = 36;
    // 36 is this 8-byte atom head plus the 28 bytes copied below; the size is big-endian.
    track.magic_cookie = {
        static_cast<std::uint8_t>(atom_size >> 24), 0, 0, atom_size & 0xFF, 'a', 'l', 'a', 'c'};
    std::copy_n(config->begin(), 28, track.magic_cookie.begin() + 8);
    track.bits = (*config)[9];
    track.channels = (*config)[13];
    track.sample_rate = io::u32be(*config, 24);

    auto offsets = chunk_offsets(*stbl);
    if (!offsets) return std::unexpected(offsets.error());
    auto sizes = sample_sizes(*stbl);
    if (!sizes) return std::unexpected(sizes.error());
    const auto stsc = formats::find(*stbl, {"stsc"});
    if (!stsc) return std::unexpected("no sample-to-chunk table in the ALAC track");
    const std::uint32_t runs = entries(*stsc, 8, 12);

    track.packets.reserve(sizes->size());
    std::size_t sample = 0;
    for (std::uint32_t run = 0; run < runs && sample < sizes->size(); ++run) {
        const std::size_t at = 8 + std::size_t{run} * 12;
        const std::uint32_t first = io::u32be(*stsc, at);
        const std::uint32_t per_chunk = io::u32be(*stsc, at + 4);
        // A run lasts until the next run's first chunk, the last one through the final chunk. With
        // runs (1, 4 samples) and (3, 2 samples) over 4 chunks, chunks 1-2 hold 4 samples each and
        // 3-4 hold 2 each.
        const std::uint64_t next_first =
            run + 1 < runs ? io::u32be(*stsc, at + 12) : std::uint64_t{offsets->size()} + 1;
        // Chunk numbers start at 1; a 0 would make `chunk - 1` wrap below the vector.
        if (first == 0) return std::unexpected("damaged sample-to-chunk table");
        for (std::uint64_t chunk = first; chunk < next_first && chunk <= offsets->size(); ++chunk) {
            std::uint64_t offset = (*offsets)[chunk - 1];
            // Samples lie back to back in a chunk, so each one starts where the previous ended.
            for (std::uint32_t k = 0; k < per_chunk && sample < sizes->size(); ++k, ++sample) {
                track.packets.push_back({offset, (*sizes)[sample]});
                offset += (*sizes)[sample];
            }
        }
    }
    return track;
}

}  // namespace quillet::playback
