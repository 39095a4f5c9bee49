/*
 * Turns a hash and a size into a path through the store and reads that file whole, giving nullopt
 * at the first step that fails.
 */
#include "server/streaming/artwork_rendition.hpp"

#include "core/io/file_descriptor.hpp"

namespace quillet::streaming {

std::optional<std::string> read_rendition(const artwork::ArtworkStore& store, std::string_view hash,
                                          std::uint32_t size) {
    const auto path = store.path_for(hash, size);
    if (!path) return std::nullopt;
    auto file = io::open_read(*path);
    if (!file) return std::nullopt;
    auto length = file->size();
    if (!length) return std::nullopt;
    std::string bytes(*length, '\0');
    auto got =
        file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    if (!got) return std::nullopt;
    // A read shorter than the reported size would otherwise leave zero bytes at the end.
    bytes.resize(*got);
    return bytes;
}

}  // namespace quillet::streaming
