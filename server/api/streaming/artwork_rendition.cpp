/*
 * Loads one stored artwork rendition whole into memory, giving nothing when the store has no path
 * for it or the file cannot be opened, measured or read.
 */
#include "server/api/streaming/artwork_rendition.hpp"

#include "server/library/file_descriptor.hpp"

namespace quillet::api::stream {

std::optional<std::string> read_rendition(const artwork::ArtworkStore& store, std::string_view hash,
                                          std::uint32_t size) {
    const auto path = store.path_for(hash, size);
    if (!path) return std::nullopt;
    auto file = files::open_read(*path);
    if (!file) return std::nullopt;
    auto length = file->size();
    if (!length) return std::nullopt;
    std::string bytes(*length, '\0');
    auto got =
        file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (!got) return std::nullopt;
    // Cut to the bytes really read, so a short read leaves no zero padding.
    bytes.resize(*got);
    return bytes;
}

}  // namespace quillet::api::stream
