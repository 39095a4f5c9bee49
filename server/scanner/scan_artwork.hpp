#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "server/artwork/artwork_store.hpp"
#include "server/scanner/once_map.hpp"

namespace quillet::scanner {

// The artwork of one scan. Each distinct picture goes to the store once per scan (tracks of an
// album usually embed the same cover, and decoding it is the dearest part of reading a file), and
// each folder's cover file is looked up, read and stored at most once per scan, remembered as
// absent when the folder has no usable one. Shared by the scan's reader threads.
class ScanArtwork {
  public:
    explicit ScanArtwork(const artwork::ArtworkStore& store) : store_(store) {}

    // The first of the pictures that the store accepts.
    std::optional<artwork::StoredArtwork> first_usable(
        std::span<const std::vector<std::uint8_t>> pictures);

    // The stored cover file of `folder` (relative to `root`), if it has a usable one.
    std::optional<artwork::StoredArtwork> folder_cover(const std::filesystem::path& root,
                                                       const std::string& folder);

  private:
    std::optional<artwork::StoredArtwork> stored(std::span<const std::uint8_t> bytes);

    const artwork::ArtworkStore& store_;
    OnceMap<std::string, std::optional<artwork::StoredArtwork>> pictures_;  // by artwork hash
    OnceMap<std::string, std::optional<artwork::StoredArtwork>> folders_;   // by folder text
};

}  // namespace quillet::scanner
