#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/artwork/artwork_store.hpp"
#include "server/scanner/once_map.hpp"

namespace quillet::scanner {

// The artwork of one scan. Each distinct picture goes to the store once per scan (tracks of an
// album usually embed the same cover, and decoding it is the dearest part of reading a file), and
// each folder's cover file is looked up, read and stored at most once per scan, remembered as
// absent when the folder has no usable one. Shared by the scan's reader threads.
//
// A picture refused only because the library that decodes its kind is not installed is "waiting":
// the file it came from is read again by a scan once the library is there. A picture refused for
// itself is logged with the file it came from and the reason, once: the store remembers it, so
// later scans pass it over without a word.
class ScanArtwork {
  public:
    explicit ScanArtwork(const artwork::ArtworkStore& store) : store_(store) {}

    // A stored picture, or none; `waiting` when a picture tried before it (or instead of it)
    // waits for a library.
    struct Found {
        std::optional<artwork::StoredArtwork> artwork;
        bool waiting = false;
    };

    // The first of the pictures that the store accepts; `file` is where they come from.
    Found first_usable(std::span<const std::span<const std::uint8_t>> pictures,
                       std::string_view file);

    // The stored cover file of `folder` (relative to `root`), if it has a usable one.
    Found folder_cover(const std::filesystem::path& root, const std::string& folder);

  private:
    Found stored(std::span<const std::uint8_t> bytes, std::string_view file);

    const artwork::ArtworkStore& store_;
    OnceMap<std::string, Found> pictures_;  // by artwork hash
    OnceMap<std::string, Found> folders_;   // by folder text
};

}  // namespace quillet::scanner
