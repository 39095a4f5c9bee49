/*
 * Turns a cover request into an edit with a checked picture, words a picture for display, and
 * packs pictures into one byte string and back. A picture to set meets the cheap checks first:
 * base64, size and format, then the artwork store and the header. The first refusal ends the work
 * with its sentence. The edit carries the decoded bytes unaltered.
 */
#include "server/tagwriter/cover.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "core/text/base64.hpp"
#include "core/text/unicode.hpp"
#include "lib/vips/vips_image.hpp"
#include "lib/vips/warnings.hpp"

namespace quillet::tagwriter {

CoverRequest CoverRequest::from(const std::optional<std::string>& base64, bool remove) {
    // An empty text counts as no text, so the answer then depends on `remove` alone.
    if (base64 && !base64->empty()) return {Set{*base64}};
    if (remove) return {Remove{}};
    return {Keep{}};
}

std::expected<tagwriter::CoverEdit, std::string> prepare_cover(const CoverRequest& request,
                                                               const artwork::ArtworkStore& store) {
    using tagwriter::CoverEdit;
    if (std::holds_alternative<CoverRequest::Keep>(request.value))
        return CoverEdit{CoverEdit::Keep{}};
    if (std::holds_alternative<CoverRequest::Remove>(request.value)) {
        return CoverEdit{CoverEdit::Remove{}};
    }
    const auto& text = std::get<CoverRequest::Set>(request.value).base64;
    auto data = text::base64_decode(text::trim(text));
    if (!data) return std::unexpected("the cover image is not valid base64");
    // The limit counts decoded bytes, not the longer base64 text, and a picture of exactly that
    // size passes.
    if (data->size() > kMaxCoverBytes) {
        return std::unexpected(
            fmt::format("the cover image is too large ({} MB); FLAC allows about 16 MB",
                        data->size() / 1048576));
    }
    const auto format = vips::sniff(*data);
    if (!format) return std::unexpected("the cover must be a JPEG or PNG image");
    // What libvips warns of while the picture is stored and its header read goes to the log in
    // one line, as a scan logs it for a picture file.
    vips::WarningCapture warned;
    const auto stored = store.store(*data);
    // Hashes the picture, so it has to run before the bytes are moved into the edit.
    const auto log_warnings = [&] {
        std::vector<std::string> warnings = stored ? stored->warnings : stored.error().warnings;
        for (auto& warning : warned.take()) {
            // The same warning can be in the store's answer and in the capture: a, b from the one
            // and b, c from the other are logged as a, b, c.
            if (std::ranges::find(warnings, warning) == warnings.end())
                warnings.push_back(std::move(warning));
        }
        if (warnings.empty()) return;
        log::get("tagwriter")
            ->warn("picture warnings cover={} warnings={}", artwork::ArtworkStore::hash(*data),
                   log::escaped(vips::listed(warnings)));
    };
    // Renditions that cannot be written leave the picture as good as it is.
    if (!stored && stored.error().kind != artwork::Refusal::Kind::Write) {
        log_warnings();
        return std::unexpected("the cover image cannot be read: " + stored.error().reason);
    }
    const auto header = vips::read_header(*data);
    // Runs after the header is read, to include its warnings, and before the result is tested, so
    // that a failure is logged too.
    log_warnings();
    if (!header)
        return std::unexpected("the cover image cannot be read: its header cannot be read");
    CoverEdit::Set set;
    set.mime = *format == vips::PictureFormat::Png ? "image/png" : "image/jpeg";
    set.width = header->width;
    set.height = header->height;
    // Bits per pixel over all channels: four bands of 16 bits give 64.
    set.depth = header->bands * header->bits_per_sample;
    set.data = std::move(*data);
    return CoverEdit{std::move(set)};
}

std::string describe_cover(std::string_view mime, std::uint32_t width, std::uint32_t height,
                           std::size_t bytes) {
    std::string kind;
    if (mime.find("png") != std::string_view::npos) {
        kind = "PNG";
    } else if (mime.find("jp") != std::string_view::npos) {
        kind = "JPEG";
    } else {
        kind = mime;
    }
    return fmt::format("{}\u00d7{} {}, {} KB", width, height, kind, (bytes + 1023) / 1024);
}

std::vector<std::uint8_t> pack_pictures(const std::vector<std::vector<std::uint8_t>>& pictures) {
    std::vector<std::uint8_t> out;
    for (const auto& picture : pictures) {
        // An entry is its length in four bytes, highest first, then the picture: 300 bytes begin
        // with 00 00 01 2C. The length has to fit 32 bits.
        const auto n = static_cast<std::uint32_t>(picture.size());
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(n >> shift));
        out.insert(out.end(), picture.begin(), picture.end());
    }
    return out;
}

std::vector<std::vector<std::uint8_t>> unpack_pictures(std::span<const std::uint8_t> bytes) {
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t position = 0;
    while (bytes.size() - position >= 4) {
        const std::uint64_t n = (std::uint64_t{bytes[position]} << 24) |
                                (std::uint64_t{bytes[position + 1]} << 16) |
                                (std::uint64_t{bytes[position + 2]} << 8) | bytes[position + 3];
        position += 4;
        // Compared with what is left, so the position never passes the end and the subtraction
        // cannot wrap. An entry cut short ends the loop, and those before it are kept.
        if (bytes.size() - position < n) break;
        out.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(position),
                         bytes.begin() + static_cast<std::ptrdiff_t>(position + n));
        position += n;
    }
    return out;
}

}  // namespace quillet::tagwriter
