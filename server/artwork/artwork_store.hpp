#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The artwork cache: one set of JPEG renditions per distinct picture, named by content hash.
namespace quillet::artwork {

struct StoredArtwork {
    std::string hash;
    std::uint32_t width = 0;  // of the decoded source picture
    std::uint32_t height = 0;
    // What the decoder warned of while it read the picture, each text once: for the caller to log
    // with the file the picture came from.
    std::vector<std::string> warnings = {};

    bool operator==(const StoredArtwork&) const = default;
};

// Why `store` made no renditions of a picture.
struct Refusal {
    enum class Kind {
        Picture,  // the picture itself: not usable, or beyond the limits
        Library,  // a kind that only libvips decodes, and libvips is not installed
        Write,    // the renditions could not be written
    };
    Kind kind = Kind::Picture;
    std::string reason;  // a sentence without its subject: "it comes in 5000 scans, ..."
    // The store refused the same bytes before, for this reason, without working on them again.
    bool repeated = false;
    // What the decoder warned of while it read the picture (as StoredArtwork's).
    std::vector<std::string> warnings = {};

    bool operator==(const Refusal&) const = default;
};

// A picture whose decoding would take more memory than this is refused: its pixels and all that
// the decoder holds beside them. It is also what the pictures that one store works on at once may
// take together, counting their files and what the store makes of them (their 8-bit RGB copy, the
// scaling of a rendition), and the files of the pictures waiting their turn: a picture whose whole
// work does not fit is decoded at a reduced size when that fits, and refused otherwise.
inline constexpr std::uint64_t kPictureMemoryLimit = 512ull * 1024 * 1024;
// The processor time that decoding a picture and making it 8-bit RGB may take; a cover of the
// common kind takes a few milliseconds, the largest that fit the memory limit a second or two.
inline constexpr std::chrono::milliseconds kPictureTimeLimit{10'000};
inline constexpr int kJpegQuality = 88;

struct PictureLimits {
    std::uint64_t memory = kPictureMemoryLimit;
    std::chrono::milliseconds time = kPictureTimeLimit;
};

// Holds the folder path, the memory its pictures may take together and the pictures it refused;
// any number of threads may share one store (and its copies), also storing the same picture at
// once: each rendition is written to its own temporary file and renamed. A picture that does not
// fit beside the ones other threads work on waits for room.
class ArtworkStore {
  public:
    explicit ArtworkStore(std::filesystem::path folder, PictureLimits limits = {});

    const std::filesystem::path& folder() const { return folder_; }

    // The first 32 hex digits of the BLAKE3 digest of the bytes.
    static std::string hash(std::span<const std::uint8_t> bytes);

    // Makes sure the 300, 600 and 1200 renditions exist. Refused: a picture that is not a usable
    // JPEG or PNG, would take more than the memory limit, or takes longer than the time limit,
    // and renditions that cannot be written. What is refused for the picture itself is
    // remembered (by hash): the same bytes stored again are refused at once, `repeated`. Waits
    // while the pictures other threads are storing leave no room for it.
    std::expected<StoredArtwork, Refusal> store(std::span<const std::uint8_t> bytes) const;

    // Whether every picture `store` takes can be decoded now (libvips is installed).
    static bool decodes_every_kind();

    // The rendition file serving a requested edge length, when it exists.
    std::optional<std::filesystem::path> path_for(std::string_view hash, std::uint32_t size) const;

  private:
    struct Shared;

    std::expected<StoredArtwork, Refusal> render(const std::string& hash,
                                                 std::span<const std::uint8_t> bytes) const;

    std::filesystem::path folder_;
    PictureLimits limits_;
    std::shared_ptr<Shared> shared_;
};

// The preferred cover file ("cover", "folder", "front" with .jpg, .jpeg or .png) directly
// inside a folder.
std::optional<std::filesystem::path> folder_image(const std::filesystem::path& folder);

}  // namespace quillet::artwork
