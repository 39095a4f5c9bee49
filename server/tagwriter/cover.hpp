#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "formats/flac_metadata.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/tagwriter/metadata_write.hpp"

// The cover part of a tag edit: the request, its preparation into a verified picture, the
// description shown to clients, and the byte form of removed covers in a backup.
namespace quillet::tagwriter {

struct CoverRequest {
    struct Keep {};
    struct Remove {};
    struct Set {
        std::string base64;
    };
    std::variant<Keep, Remove, Set> value;

    // A non-empty picture text sets it (whatever `remove` says); otherwise `remove` removes.
    static CoverRequest from(const std::optional<std::string>& base64, bool remove);
};

// Larger pictures do not fit a FLAC metadata block with its picture header.
inline constexpr std::size_t kMaxCoverBytes = formats::kMaxPictureBytes;

// Checks a picture to set as the artwork store checks a scan's pictures, and makes its renditions
// there: judged from its header by the same rules, its work taken from the same budget, so that
// the rescan after the write finds them made. What the decoder warns of is logged at WARN in one
// line naming the picture by its artwork hash. The error is the sentence shown for every track.
std::expected<tagwriter::CoverEdit, std::string> prepare_cover(const CoverRequest& request,
                                                               const artwork::ArtworkStore& store);

// "{width}×{height} {kind}, {KiB rounded up} KB".
std::string describe_cover(std::string_view mime, std::uint32_t width, std::uint32_t height,
                           std::size_t bytes);

std::vector<std::uint8_t> pack_pictures(const std::vector<std::vector<std::uint8_t>>& pictures);
// The whole entries before any damage; never fails.
std::vector<std::vector<std::uint8_t>> unpack_pictures(std::span<const std::uint8_t> bytes);

}  // namespace quillet::tagwriter
