/*
 * Turns an ID3v2 tag into Vorbis-style tags and a list of pictures. id3v2 takes the tag body,
 * undoes unsynchronisation, steps over the extended header and walks the frames; read_frame then
 * sends each one to the text, user text, identifier or picture handling. id3_text decodes the text
 * encodings and joins several values with "; ", which the user text handling relies on. Results
 * are added to the caller's lists, which are not cleared, and damage ends the walk but keeps what
 * was found before it.
 */
#include "formats/id3_reader.hpp"

#include <algorithm>
#include <array>

#include "core/io/byte_order.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace quillet::formats {

namespace {

// The owner identifier that MusicBrainz writes into its UFID frames.
constexpr std::string_view kMusicBrainzOwner = "http://musicbrainz.org";

struct TextFrame {
    std::string_view id;
    std::string_view key;
};

// Four frames lead to DATE, so a tag with several of them yields several DATE entries in frame
// order.
constexpr std::array<TextFrame, 15> kTextFrames{{
    {"TIT2", "TITLE"},
    {"TPE1", "ARTIST"},
    {"TALB", "ALBUM"},
    {"TPE2", "ALBUMARTIST"},
    {"TRCK", "TRACKNUMBER"},
    {"TPOS", "DISCNUMBER"},
    {"TDRC", "DATE"},
    {"TYER", "DATE"},
    {"TDOR", "DATE"},
    {"TORY", "DATE"},
    {"TCON", "GENRE"},
    {"TPUB", "LABEL"},
    {"TCOM", "COMPOSER"},
    {"TSOP", "ARTISTSORT"},
    {"TSO2", "ALBUMARTISTSORT"},
}};

// UTF-16 text read big-endian unless a byte-order mark says otherwise. Each value of a
// multi-value frame carries its own mark in files written by common taggers, so a mark at the
// start of any value (not only the first) sets that value's order and is dropped.
std::string utf16_text(View text, bool marks_allowed) {
    std::vector<std::uint16_t> units;
    units.reserve(text.size() / 2);
    // An odd byte at the end is half a unit and is dropped.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        units.push_back(static_cast<std::uint16_t>((text[i] << 8) | text[i + 1]));
    }
    const auto swapped = [](std::uint16_t unit) {
        return static_cast<std::uint16_t>((unit >> 8) | (unit << 8));
    };
    std::string out;
    bool swap = false;
    bool value_start = true;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Units were put together big-endian, so a little-endian mark shows up as 0xFFFE: FF FE 41
        // 00 gives FFFE and 4100, and swapping makes the latter 0041, an "A". The order holds for
        // later values until another mark changes it. Without marks allowed, only a leading FEFF
        // is dropped.
        if (value_start && (marks_allowed || i == 0)) {
            if (marks_allowed && units[i] == 0xFFFE) {
                swap = true;
                continue;
            }
            if (units[i] == 0xFEFF) {
                if (marks_allowed) swap = false;
                continue;
            }
        }
        const std::uint16_t unit = swap ? swapped(units[i]) : units[i];
        // A zero unit separates values and is zero in either byte order.
        value_start = unit == 0;
        // At the end the next unit counts as 0, so a high surrogate there has no partner and
        // becomes U+FFFD.
        const std::uint16_t next =
            i + 1 < units.size() ? (swap ? swapped(units[i + 1]) : units[i + 1]) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            // D83C DFB5 becomes 0x10000 + (0x3C << 10) + 0x3B5 = U+1F3B5. The second half is then
            // skipped, or it would be written again as a broken unit.
            text::append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (next - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text::append_utf8(out, 0xFFFD);
        } else {
            text::append_utf8(out, unit);
        }
    }
    return out;
}

// Handles genres with a reference in brackets: "(17)Rock" gives "Rock", "(17)" gives "17", and
// plain "Rock" stays. Numbers are not translated into names.
std::string genre_text(std::string value) {
    const std::string_view trimmed = text::trim(value);
    const auto close = trimmed.find(')');
    if (!trimmed.starts_with('(') || close == std::string_view::npos) return std::string(trimmed);
    if (trimmed.back() == ')') return std::string(trimmed.substr(1, close - 1));
    return std::string(trimmed.substr(close + 1));
}

std::string_view frame_key(std::string_view id) {
    for (const auto& frame : kTextFrames) {
        if (frame.id == id) return frame.key;
    }
    // An empty key means that the frame is not in the table; read_frame then tries the other
    // kinds.
    return {};
}

void read_picture(View body, PictureList& pictures) {
    // Encoding, the end of the MIME type, picture type and the end of the description already take
    // four bytes, so nothing this short can hold image data.
    if (body.size() <= 4) return;
    const std::uint8_t encoding = body[0];
    const auto mime_end = std::find(body.begin() + 1, body.end(), std::uint8_t{0});
    if (mime_end == body.end() || mime_end + 1 == body.end()) return;
    const std::uint8_t picture_type = *(mime_end + 1);
    // Skips the zero after the MIME type and the type byte. For "image/png" the zero is at 10, the
    // type at 11 and the description at 12.
    const std::size_t description = static_cast<std::size_t>(mime_end - body.begin()) + 2;
    std::size_t data = 0;
    // UTF-16 descriptions end with two zero bytes. Going in steps of two keeps to whole units,
    // since a zero pair may also lie across the border of two characters.
    if (encoding == 1 || encoding == 2) {
        for (std::size_t i = description; i + 1 < body.size(); i += 2) {
            if (body[i] == 0 && body[i + 1] == 0) {
                data = i + 2;
                break;
            }
        }
    } else {
        for (std::size_t i = description; i < body.size(); ++i) {
            if (body[i] == 0) {
                data = i + 1;
                break;
            }
        }
    }
    // Still 0 when the description has no end. A real data offset is larger, because the fields
    // before it take up space.
    if (data == 0) return;
    Bytes picture(body.begin() + static_cast<std::ptrdiff_t>(data), body.end());
    // The front cover goes to the head of the list, so a caller that takes the first picture gets
    // it.
    if (picture_type == 3) {
        pictures.insert(pictures.begin(), std::move(picture));
    } else {
        pictures.push_back(std::move(picture));
    }
}

void read_frame(std::string_view id, View body, TagList& tags, PictureList& pictures) {
    if (const std::string_view key = frame_key(id); !key.empty()) {
        std::string value = id3_text(body);
        if (id == "TCON") value = genre_text(std::move(value));
        // A frame without text adds no tag.
        if (!value.empty()) tags.emplace_back(std::string(key), std::move(value));
    } else if (id == "TXXX") {
        if (body.empty()) return;
        const std::string value = id3_text(body);
        // The frame holds a description, a zero and the value, and id3_text has turned the zero
        // into "; ". "MOOD", zero, "Calm" arrives as "MOOD; Calm" and is split at the first "; ",
        // so further values stay together in the value.
        const auto split = value.find("; ");
        if (split == std::string::npos) return;
        tags.emplace_back(vorbis_key_for(std::string_view(value).substr(0, split)),
                          value.substr(split + 2));
    } else if (id == "UFID") {
        // The frame holds an owner text, a zero and the identifier. Identifiers of other owners
        // are ignored.
        const auto zero = std::find(body.begin(), body.end(), std::uint8_t{0});
        if (zero == body.end()) return;
        const auto owner = io::as_text(body.first(static_cast<std::size_t>(zero - body.begin())));
        if (owner != kMusicBrainzOwner) return;
        tags.emplace_back("MUSICBRAINZ_TRACKID",
                          text::decode_utf8_lossy(io::as_text(
                              body.subspan(static_cast<std::size_t>(zero - body.begin()) + 1))));
    } else if (id == "APIC") {
        read_picture(body, pictures);
    }
}

}  // namespace

// Joins four groups of 7 bits: 00 00 02 01 is 2 × 128 + 1 = 257. The top bit of each byte is
// masked off, not checked.
std::uint32_t syncsafe(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
    return (std::uint32_t{b0 & 0x7Fu} << 21) | (std::uint32_t{b1 & 0x7Fu} << 14) |
           (std::uint32_t{b2 & 0x7Fu} << 7) | (b3 & 0x7Fu);
}

// Compares in lower case, so the spelling of the known descriptions does not matter. Any other
// description is upper-cased in ASCII and gets underscores for spaces: "My Mood" becomes MY_MOOD.
std::string vorbis_key_for(std::string_view description) {
    std::string lower(description);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "label" || lower == "publisher") return "LABEL";
    if (lower == "musicbrainz album id") return "MUSICBRAINZ_ALBUMID";
    if (lower == "musicbrainz artist id") return "MUSICBRAINZ_ARTISTID";
    if (lower == "musicbrainz album artist id") return "MUSICBRAINZ_ALBUMARTISTID";
    if (lower == "musicbrainz track id" || lower == "musicbrainz release track id") {
        return "MUSICBRAINZ_TRACKID";
    }
    std::string key(description);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == ' ') c = '_';
    }
    return key;
}

std::string id3_text(View body) {
    if (body.empty()) return {};
    const std::uint8_t encoding = body[0];
    const View rest = body.subspan(1);
    std::string decoded;
    if (encoding == 3) {
        decoded = text::decode_utf8_lossy(io::as_text(rest));
    } else if (encoding == 1 || encoding == 2) {
        // Encoding 1 has byte-order marks; encoding 2 is big-endian without them.
        decoded = utf16_text(rest, encoding == 1);
    } else {
        // Latin-1 byte values equal their Unicode code points, so E9 becomes U+00E9. Unknown
        // encoding bytes are treated in the same way.
        for (std::uint8_t b : rest)
            text::append_utf8(decoded, b);
    }
    while (!decoded.empty() && decoded.back() == '\0')
        decoded.pop_back();
    std::string joined;
    std::size_t start = 0;
    // Empty values are skipped: "A", two zeros and "B" give "A; B". Setting start past the end
    // after the last value ends the loop, for empty text too.
    while (start <= decoded.size()) {
        auto end = decoded.find('\0', start);
        if (end == std::string::npos) end = decoded.size();
        if (end > start) {
            if (!joined.empty()) joined += "; ";
            joined.append(decoded, start, end - start);
        }
        start = end + 1;
    }
    return joined;
}

void id3v2(View bytes, TagList& tags, PictureList& pictures) {
    if (bytes.size() < 10 || !io::starts_with(bytes, 0, "ID3")) return;
    const std::uint8_t version = bytes[3];
    const std::uint8_t flags = bytes[5];
    // The size field does not count the 10 header bytes. It is capped at the bytes present, so a
    // tag that was cut off is read as far as it goes.
    const std::size_t n =
        std::min<std::size_t>(syncsafe(bytes[6], bytes[7], bytes[8], bytes[9]), bytes.size() - 10);
    const View body = bytes.subspan(10, n);
    Bytes copy;
    copy.reserve(n);
    // Up to version 3 the flag covers the whole tag, and the zero inserted after an FF is dropped
    // again: FF 00 E0 becomes FF E0. This has to happen before the walk, because the frame sizes
    // count the restored bytes.
    const bool unsynchronised = version <= 3 && (flags & 0x80);
    for (std::size_t i = 0; i < n; ++i) {
        copy.push_back(body[i]);
        if (unsynchronised && body[i] == 0xFF && i + 1 < n && body[i + 1] == 0x00) ++i;
    }
    // Older versions use three-letter frame names and shorter frame headers, which the walk below
    // cannot follow.
    if (version <= 2) return;
    const View tag(copy);
    std::size_t p = 0;
    if ((flags & 0x40) && tag.size() > 3) {
        // Version 4 stores a syncsafe size that includes its own four bytes; version 3 stores a
        // plain one without them, so 6 means 10 bytes to skip. The sum is made in 64 bits so that
        // it cannot wrap.
        const std::uint64_t extended = version == 4 ? syncsafe(tag[0], tag[1], tag[2], tag[3])
                                                    : std::uint64_t{io::u32be(tag, 0)} + 4;
        p = static_cast<std::size_t>(std::min<std::uint64_t>(extended, tag.size()));
    }
    while (p + 10 <= tag.size()) {
        // No frame name begins with zero, so this is the padding after the last frame.
        if (tag[p] == 0) break;
        // The version decides how a size is read: 00 00 02 01 is 257 in version 4 and 513 in
        // version 3. The wrong choice would lose the start of the next frame.
        const std::uint64_t size = version == 4
                                       ? syncsafe(tag[p + 4], tag[p + 5], tag[p + 6], tag[p + 7])
                                       : io::u32be(tag, p + 4);
        // The loop condition guarantees that p + 10 fits, so this subtraction cannot go below
        // zero.
        if (size > tag.size() - p - 10) break;
        const std::string_view id = io::as_text(tag.subspan(p, 4));
        if (text::is_valid_utf8(id)) {
            read_frame(id, tag.subspan(p + 10, static_cast<std::size_t>(size)), tags, pictures);
        }
        // A frame with an unreadable name is passed over as well. Even a size of 0 moves on by the
        // 10 header bytes, so the walk comes to an end.
        p += 10 + static_cast<std::size_t>(size);
    }
}

}  // namespace quillet::formats
