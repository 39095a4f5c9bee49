#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "server/artwork/memory_budget.hpp"

// The artwork cache: one set of JPEG renditions per distinct picture, named by content hash.
namespace quillet::artwork {

struct StoredArtwork {
    std::string hash;
    std::uint32_t width = 0;  // of the decoded source picture
    std::uint32_t height = 0;

    bool operator==(const StoredArtwork&) const = default;
};

// Holds the folder path and the memory its decoding may take; any number of threads may share one
// store (and its copies), also storing the same picture at once: each rendition is written to
// its own temporary file and renamed. The pictures they decode at once take at most
// kPictureMemoryLimit together: a picture that does not fit beside the others waits for room.
class ArtworkStore {
  public:
    explicit ArtworkStore(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return folder_; }

    // The first 32 hex digits of the BLAKE3 digest of the bytes.
    static std::string hash(std::span<const std::uint8_t> bytes);

    // Makes sure the 300, 600 and 1200 renditions exist; nothing when the picture is not a
    // usable JPEG or PNG, would take more than kPictureMemoryLimit, or a rendition cannot be
    // written. Waits while the pictures other threads are storing leave no room for it.
    std::optional<StoredArtwork> store(std::span<const std::uint8_t> bytes) const;

    // Whether `store` refused or would refuse the picture only because libvips, which it needs,
    // is not installed: a JPEG or PNG of a kind that only libvips decodes. Loads libvips when
    // it is not loaded yet.
    static bool waits_for_library(std::span<const std::uint8_t> bytes);
    // Whether every picture `store` takes can be decoded now (libvips is installed).
    static bool decodes_every_kind();

    // The rendition file serving a requested edge length, when it exists.
    std::optional<std::filesystem::path> path_for(std::string_view hash, std::uint32_t size) const;

  private:
    std::filesystem::path folder_;
    std::shared_ptr<MemoryBudget> budget_;
};

// A picture whose decoding would take more memory than this is refused: its pixels and all that
// the decoder holds beside them. It is also what the pictures that one store works on at once may
// take together, counting what the store makes of them (their 8-bit RGB copy, the scaling of a
// rendition); one picture whose work goes beyond it runs alone.
inline constexpr std::uint64_t kPictureMemoryLimit = 512ull * 1024 * 1024;
inline constexpr int kJpegQuality = 88;

// The preferred cover file ("cover", "folder", "front" with .jpg, .jpeg or .png) directly
// inside a folder.
std::optional<std::filesystem::path> folder_image(const std::filesystem::path& folder);

}  // namespace quillet::artwork
