#include "server/scanner/scan_artwork.hpp"

#include "core/io/file_descriptor.hpp"

namespace quillet::scanner {

namespace {

std::optional<std::vector<std::uint8_t>> read_whole(const std::filesystem::path& path) {
    auto file = io::open_read(path);
    if (!file) return std::nullopt;
    auto length = file->size();
    if (!length) return std::nullopt;
    std::vector<std::uint8_t> bytes(*length);
    auto got = file->read_at(0, bytes);
    if (!got) return std::nullopt;
    bytes.resize(*got);
    return bytes;
}

}  // namespace

std::optional<artwork::StoredArtwork> ScanArtwork::stored(std::span<const std::uint8_t> bytes) {
    return pictures_.get(artwork::ArtworkStore::hash(bytes), [&] { return store_.store(bytes); });
}

std::optional<artwork::StoredArtwork> ScanArtwork::first_usable(
    std::span<const std::vector<std::uint8_t>> pictures) {
    for (const auto& picture : pictures) {
        if (auto artwork = stored(picture)) return artwork;
    }
    return std::nullopt;
}

std::optional<artwork::StoredArtwork> ScanArtwork::folder_cover(const std::filesystem::path& root,
                                                                const std::string& folder) {
    return folders_.get(folder, [&]() -> std::optional<artwork::StoredArtwork> {
        const auto image = artwork::folder_image(folder.empty() ? root : root / folder);
        if (!image) return std::nullopt;
        const auto bytes = read_whole(*image);
        if (!bytes) return std::nullopt;
        return stored(*bytes);
    });
}

}  // namespace quillet::scanner
