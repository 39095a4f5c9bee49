/*
 * Extracts comments and pictures from FLAC metadata held in memory, using the offsets of an
 * already computed layout. Two walks follow the block chain from behind the marker: one stops at
 * the first comment block, the other visits PICTURE blocks and then takes up the pictures stored
 * as Base64 comments. Copying and viewing readers share the second walk and the same picture
 * parser, so they agree on what counts as a picture and on its order. Damage ends a walk or drops
 * an entry, and what was read before it is kept.
 */
#include "formats/flac_metadata.hpp"

#include <algorithm>

#include "core/io/byte_order.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8.hpp"

namespace quillet::formats {

namespace {

constexpr std::uint8_t kVorbisComment = 4;
constexpr std::uint8_t kPicture = 6;
constexpr std::string_view kPictureKey = "METADATA_BLOCK_PICTURE";

// Only a to z change; the bytes of multi-byte UTF-8 characters lie outside that range and pass
// through. Keys thus compare equal whatever their ASCII case, as the check against kPictureKey
// needs.
std::string upper_ascii_key(View raw) {
    std::string key = text::decode_utf8_lossy(io::as_text(raw));
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return key;
}

// Entries of the VORBIS_COMMENT block whose header is at `h`.
std::vector<std::pair<std::string, Bytes>> comment_entries(View bytes, std::uint64_t h,
                                                           std::uint64_t audio_offset) {
    std::vector<std::pair<std::string, Bytes>> entries;
    const std::uint64_t length = bytes.size();
    if (h + 8 > length) return entries;
    const std::uint64_t vendor = io::u32le(bytes, h + 4);
    // The 12 covers the block header, the vendor length and the count behind the vendor text. With
    // h = 42 and a 10-byte vendor, the count is at 60 and the first comment at 64. The 64-bit sums
    // keep a huge 32-bit length from wrapping past the check.
    if (h + 12 + vendor > length) return entries;
    const std::uint32_t count = io::u32le(bytes, h + 8 + vendor);
    const std::uint64_t limit = std::min(audio_offset, length);
    std::uint64_t p = h + 12 + vendor;
    // The count comes from the file and may be far too large; the bounds checks below end the loop
    // when the bytes run out.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (p + 4 > length) break;
        const std::uint64_t size = io::u32le(bytes, p);
        if (p + 4 + size > limit) break;
        const View comment = bytes.subspan(p + 4, size);
        // Advances before the entry is judged, so a comment without '=' is skipped and the next
        // one is still read.
        p += 4 + size;
        // The first '=' splits the entry: "A=B=C" gives key A and value "B=C". Base64 padding in a
        // value therefore survives.
        const auto eq = std::find(comment.begin(), comment.end(), std::uint8_t{'='});
        if (comment.empty() || eq == comment.end()) continue;
        const auto key_length = static_cast<std::size_t>(eq - comment.begin());
        entries.emplace_back(upper_ascii_key(comment.first(key_length)),
                             Bytes(eq + 1, comment.end()));
    }
    return entries;
}

}  // namespace

std::vector<std::pair<std::string, Bytes>> vorbis_entries(View bytes, std::uint64_t id3_len,
                                                          std::uint64_t audio_offset) {
    const std::uint64_t length = bytes.size();
    // Needs the 4-byte marker and one 4-byte block header behind the ID3 prefix.
    if (length < id3_len + 8) return {};
    std::uint64_t p = id3_len + 4;
    while (p < audio_offset && p + 4 <= length) {
        const std::uint8_t type = bytes[p] & 0x7F;
        // Tested before the last-block flag, because the comment block may itself be the last one.
        if (type == kVorbisComment) return comment_entries(bytes, p, audio_offset);
        if (bytes[p] & 0x80) break;
        p += 4 + io::u24be(bytes, p + 1);
    }
    return {};
}

TagList read_vorbis_comments(View head, const FlacLayout& layout) {
    TagList tags;
    // The entries are a temporary list owned by this loop, so keys can be moved out. Repeated keys
    // stay separate tags in file order.
    for (auto& [key, value] : vorbis_entries(head, layout.id3_len, layout.audio_offset)) {
        if (key == kPictureKey) continue;
        tags.emplace_back(std::move(key), text::decode_utf8_lossy(io::as_text(value)));
    }
    return tags;
}

namespace {

std::optional<PictureView> view_picture(View body) {
    const std::uint64_t length = body.size();
    std::uint64_t p = 0;
    // Reads a 32-bit field; false when it does not fit.
    auto field = [&](std::uint32_t& out) {
        if (p + 4 > length) return false;
        out = io::u32be(body, p);
        p += 4;
        return true;
    };
    PictureView picture;
    std::uint32_t mime_length = 0;
    std::uint32_t description_length = 0;
    std::uint32_t depth = 0;
    std::uint32_t colours = 0;
    std::uint32_t data_length = 0;
    // The || chain runs left to right, so mime_length is set before it is used in the bounds
    // check.
    if (!field(picture.picture_type) || !field(mime_length) || p + mime_length > length) {
        return std::nullopt;
    }
    picture.mime = text::decode_utf8_lossy(io::as_text(body.subspan(p, mime_length)));
    p += mime_length;
    if (!field(description_length) || p + description_length > length) return std::nullopt;
    p += description_length;
    // Depth and colours are read only to step over them. An empty picture is refused here, which
    // keeps `data` non-empty for callers. With a 9-byte MIME type and no description, the data
    // starts at 8 + 9 + 4 + 20 = 41.
    if (!field(picture.width) || !field(picture.height) || !field(depth) || !field(colours) ||
        !field(data_length) || data_length == 0 || p + data_length > length) {
        return std::nullopt;
    }
    picture.data = body.subspan(p, data_length);
    return picture;
}

}  // namespace

// Copies the picture data, so the result stays valid after `body` is gone.
std::optional<Picture> parse_picture(View body) {
    auto view = view_picture(body);
    if (!view) return std::nullopt;
    return Picture{.picture_type = view->picture_type,
                   .mime = std::move(view->mime),
                   .width = view->width,
                   .height = view->height,
                   .data = Bytes(view->data.begin(), view->data.end())};
}

namespace {

// Calls `take(body, decoded)` for each picture's body in file order: those of the PICTURE blocks
// in `head` (`decoded` null), then those decoded from METADATA_BLOCK_PICTURE comments (`decoded`
// holds the body, for `take` to keep or drop).
template <class Take>
void each_picture_body(View head, const FlacLayout& layout, Take&& take) {
    const std::uint64_t length = head.size();
    const std::uint64_t limit = std::min<std::uint64_t>(layout.audio_offset, length);
    std::uint64_t p = layout.id3_len + 4;
    while (p + 4 <= length) {
        const std::uint64_t end = p + 4 + io::u24be(head, p + 1);
        // A block reaching past the audio start or the bytes at hand is neither taken nor stepped
        // over, since its length cannot lead to a next header.
        if (end > limit) break;
        if ((head[p] & 0x7F) == kPicture) take(head.subspan(p + 4, end - p - 4), nullptr);
        if (head[p] & 0x80) break;
        p = end;
    }
    for (const auto& [key, value] : vorbis_entries(head, layout.id3_len, layout.audio_offset)) {
        if (key != kPictureKey) continue;
        auto decoded = text::base64_decode(io::as_text(value));
        // `decoded` dies at the end of this pass, so `take` must copy what it needs or move the
        // body out.
        if (decoded) take(View(*decoded), &*decoded);
    }
}

// Works on both picture types. The partition is stable, so file order holds within each group:
// types 0, 3, 4, 3 become 3, 3, 0, 4.
template <class Pictures>
void front_covers_first(Pictures& pictures) {
    std::stable_partition(pictures.begin(), pictures.end(),
                          [](const auto& picture) { return picture.picture_type == 3; });
}

}  // namespace

std::vector<Picture> read_pictures(View head, const FlacLayout& layout) {
    std::vector<Picture> pictures;
    each_picture_body(head, layout, [&](View body, Bytes*) {
        if (auto picture = parse_picture(body)) pictures.push_back(std::move(*picture));
    });
    front_covers_first(pictures);
    return pictures;
}

// The views borrow from `head` and from the bodies added to `decoded`, so both must outlive the
// result.
std::vector<PictureView> view_pictures(View head, const FlacLayout& layout,
                                       std::vector<Bytes>& decoded) {
    std::vector<PictureView> pictures;
    each_picture_body(head, layout, [&](View body, Bytes* decoded_body) {
        auto picture = view_picture(body);
        // Leaves before the body is kept, so `decoded` gains only bodies that a returned view
        // refers to.
        if (!picture) return;
        // Moving the decoded body keeps its bytes where the view sees them.
        if (decoded_body) decoded.push_back(std::move(*decoded_body));
        pictures.push_back(std::move(*picture));
    });
    // Reorders the views but not `decoded`, so positions in the two lists do not correspond.
    front_covers_first(pictures);
    return pictures;
}

}  // namespace quillet::formats
