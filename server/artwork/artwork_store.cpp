#include "server/artwork/artwork_store.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/hash/blake3.hpp"
#include "lib/vips/lanczos3.hpp"
#include "lib/vips/vips_image.hpp"

namespace quillet::artwork {

namespace {

constexpr std::array<std::uint32_t, 3> kSizes{300, 600, 1200};

std::string rendition_name(std::string_view hash, std::uint32_t size, std::string_view suffix) {
    return std::string(hash) + "_" + std::to_string(size) + std::string(suffix);
}

// Writes the bytes to a new temporary file "{base}.tmp.XXXXXX" beside the rendition and
// returns its path. The random suffix keeps two threads storing the same picture from writing
// into one temporary file, where one could move the other's half-written file into place.
std::optional<std::filesystem::path> write_temporary(const std::filesystem::path& base,
                                                     std::span<const std::uint8_t> bytes) {
    std::string name = base.string() + ".tmp.XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::fchmod(fd, 0644);
    std::size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name.c_str());
        return std::nullopt;
    }
    return std::filesystem::path(name);
}

// The rendition's size: the longer side becomes `size`, the shorter keeps the aspect ratio.
std::pair<std::uint32_t, std::uint32_t> fit(std::uint32_t width, std::uint32_t height,
                                            std::uint32_t size) {
    const auto scaled = [&](std::uint32_t shorter, std::uint32_t longer) {
        const double exact = static_cast<double>(shorter) * size / longer;
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(exact)));
    };
    if (width >= height) return {size, scaled(height, width)};
    return {scaled(width, height), size};
}

// What making the renditions of a decoded width × height picture in 8-bit RGB takes beside it,
// at most: they are made one after another, each scaled (the scaler's work and the scaled
// pixels) and encoded (the encoder's rows and tables, and the JPEG it writes, smaller than the
// pixels).
std::uint64_t renditions_memory(std::uint32_t width, std::uint32_t height) {
    constexpr std::uint64_t kEncoder = std::uint64_t{1} << 20;
    std::uint64_t most = 0;
    for (const std::uint32_t size : kSizes) {
        std::uint64_t taken = kEncoder;
        if (std::max(width, height) > size) {
            const auto [w, h] = fit(width, height, size);
            taken += vips::lanczos3_memory(width, height, 3, w, h) + 2 * std::uint64_t{w} * h * 3;
        } else {
            taken += std::uint64_t{width} * height * 3;
        }
        most = std::max(most, taken);
    }
    return most;
}

}  // namespace

ArtworkStore::ArtworkStore(std::filesystem::path folder)
    : folder_(std::move(folder)), budget_(std::make_shared<MemoryBudget>(kPictureMemoryLimit)) {}

std::string ArtworkStore::hash(std::span<const std::uint8_t> bytes) {
    return hash::hex(hash::hash(bytes), 32);
}

std::optional<StoredArtwork> ArtworkStore::store(std::span<const std::uint8_t> bytes) const {
    StoredArtwork result{hash(bytes), 0, 0};
    std::error_code error;
    // Stored before: these very bytes decoded then, so the size comes from their header rather
    // than from decoding them again.
    if (std::filesystem::exists(folder_ / rendition_name(result.hash, 1200, ".jpg"), error)) {
        if (const auto header = vips::read_header(bytes)) {
            result.width = header->width;
            result.height = header->height;
            return result;
        }
    }
    // Judged from the header, before any of it is taken.
    vips::PictureDecoder picture(bytes);
    const auto decoding = picture.memory();
    if (!decoding || *decoding > kPictureMemoryLimit) return std::nullopt;
    // What the store makes of the pixels is taken from the shared budget too; a picture whose
    // decoding fits but whose whole work does not waits until it has the budget to itself.
    const std::uint64_t needed = *decoding + picture.rgb8_copy_bytes() +
                                 renditions_memory(picture.width(), picture.height());
    const auto share = budget_->take(needed);
    auto decoded = picture.decode();
    if (!decoded) return std::nullopt;
    result.width = decoded->width();
    result.height = decoded->height();
    auto rgb = vips::to_rgb8(*decoded);
    if (!rgb) return std::nullopt;
    decoded.reset();
    // Renditions at least as large as the picture are all the picture itself, encoded once.
    std::optional<std::vector<std::uint8_t>> unscaled;
    for (const std::uint32_t size : kSizes) {
        std::optional<std::vector<std::uint8_t>> scaled_jpeg;
        const std::vector<std::uint8_t>* jpeg = nullptr;
        if (std::max(result.width, result.height) > size) {
            const auto [w, h] = fit(result.width, result.height, size);
            auto scaled = vips::resize(*rgb, w, h);
            if (!scaled) return std::nullopt;
            scaled_jpeg = vips::encode_jpeg(*scaled, kJpegQuality);
            if (!scaled_jpeg) return std::nullopt;
            jpeg = &*scaled_jpeg;
        } else {
            if (!unscaled) unscaled = vips::encode_jpeg(*rgb, kJpegQuality);
            if (!unscaled) return std::nullopt;
            jpeg = &*unscaled;
        }
        const auto temporary =
            write_temporary(folder_ / rendition_name(result.hash, size, ""), *jpeg);
        if (!temporary) return std::nullopt;
        std::filesystem::rename(*temporary, folder_ / rendition_name(result.hash, size, ".jpg"),
                                error);
        if (error) {
            std::filesystem::remove(*temporary, error);
            return std::nullopt;
        }
    }
    return result;
}

bool ArtworkStore::waits_for_library(std::span<const std::uint8_t> bytes) {
    return vips::sniff(bytes) && !vips::decodes_without_libvips(bytes) &&
           !vips::libvips_available();
}

bool ArtworkStore::decodes_every_kind() {
    return vips::libvips_available();
}

std::optional<std::filesystem::path> ArtworkStore::path_for(std::string_view hash,
                                                            std::uint32_t size) const {
    if (hash.size() != 32) return std::nullopt;
    for (const char c : hash) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex) return std::nullopt;
    }
    const std::uint32_t rendition = size <= 300 ? 300 : size <= 600 ? 600 : 1200;
    auto path = folder_ / rendition_name(hash, rendition, ".jpg");
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return std::nullopt;
    return path;
}

}  // namespace quillet::artwork
