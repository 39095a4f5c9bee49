/*
 * Turns embedded pictures and folder images into stored artwork. Both public lookups end in
 * stored(), which runs the store inside pictures_, keyed by the hash of the bytes. folder_cover()
 * does so from within folders_, so the two maps nest in that order only. A picture that cannot be
 * read or stored comes back as an empty Found, not as an error.
 */
#include "server/scanner/scan_artwork.hpp"

#include "core/io/file_descriptor.hpp"
#include "core/io/page_buffer.hpp"
#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "formats/flac_metadata.hpp"
#include "lib/vips/warnings.hpp"

namespace quillet::scanner {

namespace {

// A cover file read whole, in pages that go back to the system when it is let go.
struct WholeFile {
    io::PageBuffer buffer;
    std::size_t length = 0;  // of what was read

    // Views the buffer, so it is valid only while this WholeFile lives. Cut to length because a
    // file that shrank after its size was taken fills less than the buffer.
    std::span<const std::uint8_t> bytes() const { return buffer.bytes().first(length); }
};

// A cover file is read whole, so its length decides what is held in memory: one larger than any
// picture a FLAC file can carry is left aside (a damaged or sparse file can claim gigabytes).
std::optional<WholeFile> read_whole(const std::filesystem::path& path) {
    auto file = io::open_read(path);
    if (!file) return std::nullopt;
    auto length = file->size();
    if (!length) return std::nullopt;
    // Must stay ahead of the PageBuffer below, which allocates the full length.
    if (*length > formats::kMaxPictureBytes) {
        log::get("scanner")->warn("folder cover too large, left aside path={} bytes={}",
                                  log::escaped(path.native()), *length);
        return std::nullopt;
    }
    WholeFile whole{io::PageBuffer(*length)};
    auto got = file->read_at(0, whole.buffer.bytes());
    if (!got) return std::nullopt;
    whole.length = *got;
    return whole;
}

}  // namespace

ScanArtwork::Found ScanArtwork::stored(std::span<const std::uint8_t> bytes, std::string_view file) {
    // `file` is not part of the key: when several tracks carry the same picture, the log names
    // only the one that got here first.
    return pictures_.get(artwork::ArtworkStore::hash(bytes), [&]() -> Found {
        auto stored = store_.store(bytes);
        if (const auto& warnings = stored ? stored->warnings : stored.error().warnings;
            !warnings.empty()) {
            log::get("scanner")->warn("picture warnings path={} warnings={}", log::escaped(file),
                                      log::escaped(vips::listed(warnings)));
        }
        if (stored) return Found{.artwork = std::move(*stored)};
        const artwork::Refusal& refusal = stored.error();
        using Kind = artwork::Refusal::Kind;
        // A refusal of kind Library matches neither branch and is not logged here; it only sets
        // waiting.
        if (refusal.kind == Kind::Picture && !refusal.repeated) {
            log::get("scanner")->warn("picture refused path={} reason={}", log::escaped(file),
                                      refusal.reason);
        } else if (refusal.kind == Kind::Write) {
            log::get("scanner")->warn("cover not written path={} reason={}", log::escaped(file),
                                      refusal.reason);
        }
        return Found{.artwork = std::nullopt, .waiting = refusal.kind == Kind::Library};
    });
}

ScanArtwork::Found ScanArtwork::first_usable(
    std::span<const std::span<const std::uint8_t>> pictures, std::string_view file) {
    bool waiting = false;
    for (const auto& picture : pictures) {
        auto found = stored(picture, file);
        // Noted before the return, so a waiting picture followed by a usable one gives artwork
        // with waiting set. In the opposite order the second is never tried and waiting stays
        // false.
        waiting = waiting || found.waiting;
        if (found.artwork) return Found{std::move(found.artwork), waiting};
    }
    return Found{.artwork = std::nullopt, .waiting = waiting};
}

ScanArtwork::Found ScanArtwork::folder_cover(const std::filesystem::path& root,
                                             const std::string& folder) {
    // Keyed by folder alone, so one ScanArtwork can serve only a single root.
    return folders_.get(folder, [&]() -> Found {
        const auto image = artwork::folder_image(folder.empty() ? root : root / folder);
        if (!image) return {};
        const auto whole = read_whole(*image);
        if (!whole) return {};
        return stored(whole->bytes(), (std::filesystem::path(folder) / image->filename()).native());
    });
}

}  // namespace quillet::scanner
