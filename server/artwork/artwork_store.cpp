#include "server/artwork/artwork_store.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/hash/blake3.hpp"
#include "lib/vips/lanczos3.hpp"
#include "lib/vips/vips_image.hpp"
#include "lib/vips/warnings.hpp"
#include "server/artwork/memory_budget.hpp"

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

// What making the renditions of a picture takes beside the picture it starts from (`in_width` ×
// `in_height` of 8-bit samples in `channels` bands, the whole picture or one decoded at a reduced
// size), at most. They are made one after another, each scaled (the scaler's work and the scaled
// pixels), made 8-bit RGB when `convert_each` (the picture was not converted first) and encoded
// (the encoder's rows and tables, and the JPEG it writes, smaller than the pixels). Renditions at
// least as large as the picture are the picture itself, encoded once and kept for them all.
std::uint64_t renditions_memory(std::uint32_t width, std::uint32_t height, std::uint32_t in_width,
                                std::uint32_t in_height, std::uint32_t channels,
                                bool convert_each) {
    constexpr std::uint64_t kEncoder = std::uint64_t{1} << 20;
    std::uint64_t most = 0;
    std::uint64_t kept = 0;
    for (const std::uint32_t size : kSizes) {
        std::uint64_t taken = kEncoder;
        if (std::max(width, height) > size) {
            const auto [w, h] = fit(width, height, size);
            const std::uint64_t pixels = std::uint64_t{w} * h;
            taken += vips::lanczos3_memory(in_width, in_height, channels, w, h) +
                     pixels * channels + (convert_each ? pixels * 3 : 0) + pixels * 3;
        } else {
            const std::uint64_t pixels = std::uint64_t{in_width} * in_height;
            kept = pixels * 3;
            taken += convert_each ? pixels * 3 : 0;
        }
        most = std::max(most, taken);
    }
    return most + kept;
}

// How one picture is decoded and made into renditions.
struct Plan {
    unsigned scale = 1;      // decoded at 1/scale of its size
    bool rgb8_first = true;  // made 8-bit RGB as a whole before it is scaled, else each rendition
    std::uint64_t memory = 0;
};

// The scales a picture may be decoded at: those that leave its longer side at least twice the
// largest rendition, so that the rendition is still made by Lanczos3 from more pixels than it has.
constexpr unsigned kScales[] = {1, 2, 4, 8};
constexpr std::uint32_t kLargest = kSizes.back();

std::string mebibytes(std::uint64_t bytes) {
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MiB";
}

// The least work for the picture: its whole decoding when that fits the limit with its
// renditions; otherwise, for a JPEG far larger than the largest rendition, a decoding at a
// reduced size (libjpeg's DCT scaling). A picture whose samples the scaler takes as they are
// (8-bit grey or RGB, with or without alpha) is scaled before it is made RGB, which gives the same
// pixels with less memory. The picture's file (`encoded` bytes, up to 16 MB) is in memory all
// along and counts with its work. Nothing, with the least memory found, when no way fits.
std::expected<Plan, std::uint64_t> plan_for(const vips::PictureDecoder& picture,
                                            std::uint64_t encoded, std::uint64_t limit) {
    const std::uint32_t longer = std::max(picture.width(), picture.height());
    const bool rgb8_first = !picture.scales_before_rgb8();
    const bool converts = picture.rgb8_copy_bytes() != 0;
    std::uint64_t least = UINT64_MAX;
    for (const unsigned scale : kScales) {
        if (scale > 1 && (!picture.scalable() || longer < 2 * kLargest * scale)) break;
        const std::uint32_t width = picture.width_at(scale);
        const std::uint32_t height = picture.height_at(scale);
        const std::uint64_t memory =
            encoded + *picture.memory(scale) + (rgb8_first ? picture.rgb8_copy_bytes(scale) : 0) +
            renditions_memory(picture.width(), picture.height(), width, height,
                              rgb8_first ? 3 : picture.bands(), !rgb8_first && converts);
        if (memory <= limit) return Plan{scale, rgb8_first, memory};
        least = std::min(least, memory);
    }
    return std::unexpected(least);
}

std::string unusable_reason(vips::Unusable unusable, int scans) {
    switch (unusable) {
        case vips::Unusable::NotJpegOrPng:
            return "it is not a JPEG or PNG picture";
        case vips::Unusable::Unreadable:
            return "its header cannot be read";
        case vips::Unusable::CutShort:
            return "its data ends before the picture does";
        case vips::Unusable::TooManyScans:
            return "it comes in " + std::to_string(scans) + " scans, more than the " +
                   std::to_string(vips::kMaxScans) + " a picture may have";
        case vips::Unusable::NeedsLibvips:
            return "its kind is decoded by libvips, which is not installed";
    }
    return "it cannot be decoded";
}

std::unexpected<Refusal> refused(std::string reason, Refusal::Kind kind = Refusal::Kind::Picture) {
    return std::unexpected(Refusal{.kind = kind, .reason = std::move(reason)});
}

// Refusals of the pictures themselves kept by one store, at most this many.
constexpr std::size_t kRememberedRefusals = 4096;

}  // namespace

struct ArtworkStore::Shared {
    explicit Shared(std::uint64_t limit) : budget(limit) {}

    MemoryBudget budget;
    std::mutex mutex;
    std::unordered_map<std::string, std::string> refused;  // reasons by hash
};

ArtworkStore::ArtworkStore(std::filesystem::path folder, PictureLimits limits)
    : folder_(std::move(folder)),
      limits_(limits),
      shared_(std::make_shared<Shared>(limits.memory)) {}

std::string ArtworkStore::hash(std::span<const std::uint8_t> bytes) {
    return hash::hex(hash::hash(bytes), 32);
}

std::expected<StoredArtwork, Refusal> ArtworkStore::store(
    std::span<const std::uint8_t> bytes) const {
    const std::string digest = hash(bytes);
    {
        std::lock_guard lock(shared_->mutex);
        if (const auto found = shared_->refused.find(digest); found != shared_->refused.end()) {
            return std::unexpected(Refusal{.reason = found->second, .repeated = true});
        }
    }
    vips::WarningCapture warned;
    auto stored = render(digest, bytes);
    (stored ? stored->warnings : stored.error().warnings) = warned.take();
    if (!stored && stored.error().kind == Refusal::Kind::Picture) {
        std::lock_guard lock(shared_->mutex);
        if (shared_->refused.size() < kRememberedRefusals) {
            shared_->refused.emplace(digest, stored.error().reason);
        }
    }
    return stored;
}

std::expected<StoredArtwork, Refusal> ArtworkStore::render(
    const std::string& digest, std::span<const std::uint8_t> bytes) const {
    StoredArtwork result{digest, 0, 0};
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
    if (const auto unusable = picture.unusable()) {
        return refused(unusable_reason(*unusable, picture.scans()),
                       *unusable == vips::Unusable::NeedsLibvips ? Refusal::Kind::Library
                                                                 : Refusal::Kind::Picture);
    }
    const std::uint64_t decoding = *picture.memory();
    if (decoding > limits_.memory) {
        return refused("decoding it needs " + mebibytes(decoding) + ", more than the " +
                       mebibytes(limits_.memory) + " a picture may take");
    }
    const auto plan = plan_for(picture, bytes.size(), limits_.memory);
    if (!plan) {
        return refused("making its covers needs " + mebibytes(plan.error()) + ", more than the " +
                       mebibytes(limits_.memory) + " a picture may take");
    }
    // All of its work is taken from the shared budget, and its time counts once it has it. Its
    // file is held while it waits for room, and counts from now.
    const auto share = shared_->budget.take(plan->memory, bytes.size());
    if (!share) return refused("making its covers needs more than the memory a picture may take");
    const vips::WorkClock clock(limits_.time);
    const auto late = [&] {
        const auto ms = limits_.time.count();
        const std::string allowed = ms > 0 && ms % 1000 == 0 ? std::to_string(ms / 1000) + " s"
                                                             : std::to_string(ms) + " ms";
        return refused("decoding it took more than " + allowed + " of processor time");
    };
    auto decoded = picture.decode(plan->scale, clock);
    if (!decoded) {
        if (decoded.error() == vips::DecodeStop::Late) return late();
        return refused("its data is damaged");
    }
    result.width = picture.width();
    result.height = picture.height();
    std::optional<vips::Image> source = std::move(*decoded);
    if (plan->rgb8_first) {
        source = vips::to_rgb8(*source, clock);
        if (!source) {
            if (clock.over()) return late();
            return refused("its colours cannot be converted");
        }
    }
    // Renditions at least as large as the picture are all the picture itself, encoded once.
    std::optional<std::vector<std::uint8_t>> unscaled;
    for (const std::uint32_t size : kSizes) {
        std::optional<std::vector<std::uint8_t>> scaled_jpeg;
        const std::vector<std::uint8_t>* jpeg = nullptr;
        if (std::max(result.width, result.height) > size) {
            const auto [w, h] = fit(result.width, result.height, size);
            auto scaled = vips::resize(*source, w, h);
            if (scaled && !plan->rgb8_first) scaled = vips::to_rgb8(*scaled);
            if (!scaled) return refused("its renditions cannot be made");
            scaled_jpeg = vips::encode_jpeg(*scaled, kJpegQuality);
            if (!scaled_jpeg) return refused("its renditions cannot be made");
            jpeg = &*scaled_jpeg;
        } else {
            if (!unscaled) {
                std::optional<vips::Image> converted;
                if (!plan->rgb8_first) converted = vips::to_rgb8(*source);
                const vips::Image* whole = converted ? &*converted : &*source;
                if (plan->rgb8_first || converted) {
                    unscaled = vips::encode_jpeg(*whole, kJpegQuality);
                }
            }
            if (!unscaled) return refused("its renditions cannot be made");
            jpeg = &*unscaled;
        }
        const auto temporary =
            write_temporary(folder_ / rendition_name(result.hash, size, ""), *jpeg);
        if (!temporary) {
            return refused("its renditions cannot be written: " +
                               std::error_code(errno, std::generic_category()).message(),
                           Refusal::Kind::Write);
        }
        std::filesystem::rename(*temporary, folder_ / rendition_name(result.hash, size, ".jpg"),
                                error);
        if (error) {
            std::filesystem::remove(*temporary, error);
            return refused("its renditions cannot be written: " + error.message(),
                           Refusal::Kind::Write);
        }
    }
    return result;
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
