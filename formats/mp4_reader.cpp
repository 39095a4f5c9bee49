/*
 * Reads Apple Lossless audio in MP4 files and works out how to move the index ahead of the audio.
 * atoms() lists the top level from the file, reading headers only; the moov atom is then loaded
 * whole and child_atoms() and find() walk it in memory. read_mp4 takes format, length, audio range
 * and tags from it. mp4_fast_start instead builds a new file head, with the chunk offsets in moov
 * shifted to the new place of mdat. The views returned by the in-memory helpers point into the
 * loaded bytes, which must outlive them.
 */
#include "formats/mp4_reader.hpp"

#include <algorithm>

#include "core/io/byte_order.hpp"
#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"
#include "formats/id3_reader.hpp"

namespace quillet::formats {

namespace {

// Real `moov` atoms nest six deep at most; anything far deeper is damaged or hostile.
constexpr int kMaxNesting = 32;

// Pairs a four-byte atom kind with the Vorbis comment name it is stored under.
struct TextItem {
    std::string_view kind;
    std::string_view key;
};

// Some kinds are split into two literals because a hex escape takes in every hex digit after it:
// "\xA9" followed directly by "ART" or "alb" would swallow the A or the a. In "\xA9nam" the n ends
// the escape, so no split is needed.
constexpr std::array<TextItem, 9> kTextItems{{
    {"\xA9nam", "TITLE"},
    {"\xA9"
     "ART",
     "ARTIST"},
    {"\xA9"
     "alb",
     "ALBUM"},
    {"aART", "ALBUMARTIST"},
    {"\xA9"
     "day",
     "DATE"},
    {"\xA9"
     "gen",
     "GENRE"},
    {"\xA9wrt", "COMPOSER"},
    {"soar", "ARTISTSORT"},
    {"soaa", "ALBUMARTISTSORT"},
}};

// Skips the 8 bytes of type and locale in front of the value. The body must have at least 8 bytes,
// which itunes_tags checks before calling.
std::string value_text(View data_body) {
    return std::string(text::trim(text::decode_utf8_lossy(io::as_text(data_body.subspan(8)))));
}

std::optional<ChildAtom> first_child(View bytes, std::string_view kind) {
    for (const auto& child : child_atoms(bytes)) {
        if (child.kind == kind) return child;
    }
    return std::nullopt;
}

// Adds delta to each chunk offset found in the atoms from start on, descending into the containers
// listed below. It edits in place as it goes, so after a false result some entries may already be
// changed and the bytes should be thrown away.
bool patch(std::span<std::uint8_t> bytes, std::size_t start, std::int64_t delta, int depth) {
    if (depth > kMaxNesting) return false;
    std::size_t p = start;
    while (p <= bytes.size() && bytes.size() - p >= 8) {
        const std::uint64_t size = io::u32be(bytes, p);
        // Ends this level but counts as success; going on with size 0 would never advance.
        if (size < 8) return true;
        if (size > bytes.size() - p) return false;
        const std::string_view kind = io::as_text(View(bytes).subspan(p + 4, 4));
        const auto atom = bytes.subspan(p, static_cast<std::size_t>(size));
        const bool wide = kind == "co64";
        if (kind == "stco" || wide) {
            if (atom.size() < 16) return false;
            // Eight bytes of header and four of version and flags come before the count; the
            // entries start at 16. The count comes from the file, so the end of each entry is
            // checked against the atom before it is touched.
            const std::uint32_t count = io::u32be(atom, 12);
            const std::size_t entry = wide ? 8 : 4;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t at = 16 + i * entry;
                if (at + entry > atom.size()) return false;
                const std::uint64_t old = wide ? io::u64be(atom, at) : io::u32be(atom, at);
                const std::uint64_t limit = wide ? UINT64_MAX : 0xFFFFFFFFull;
                // Negating in unsigned arithmetic also works for the lowest int64 value, where
                // -delta would overflow.
                const std::uint64_t magnitude = delta < 0 ? ~static_cast<std::uint64_t>(delta) + 1
                                                          : static_cast<std::uint64_t>(delta);
                // Refuses a shift that would go below zero or beyond the entry's width. For
                // example, a 32-bit offset of 0xFFFFFFF0 can't move up by 32, since the highest
                // value allowed then is 0xFFFFFFDF.
                if (delta < 0 ? old < magnitude : old > limit - magnitude) return false;
                const std::uint64_t shifted = delta < 0 ? old - magnitude : old + magnitude;
                const std::uint64_t value = shifted;
                for (std::size_t b = 0; b < entry; ++b) {
                    atom[at + b] = static_cast<std::uint8_t>(value >> (8 * (entry - 1 - b)));
                }
            }
        } else if (kind == "trak" || kind == "mdia" || kind == "minf" || kind == "stbl" ||
                   kind == "dinf" || kind == "edts") {
            // The nested atom is passed with its 8-byte header, so its children start at 8.
            if (!patch(atom, 8, delta, depth + 1)) return false;
        }
        p += static_cast<std::size_t>(size);
    }
    return true;
}

}  // namespace

// A failed read is an error, but an impossible size just ends the list and the atoms before it are
// still returned.
std::expected<std::vector<Atom>, std::string> atoms(io::FileDescriptor file, std::uint64_t length) {
    std::vector<Atom> list;
    std::uint64_t p = 0;
    while (length >= 8 && p <= length - 8) {
        auto header = read_at(file, p, 8);
        if (!header) return std::unexpected(header.error());
        Atom atom;
        atom.offset = p;
        std::copy_n(header->begin() + 4, 4, atom.kind.begin());
        // Size 1 means that the real size is in the 8 bytes after the kind, and size 0 means that
        // the atom runs to the end of the file.
        const std::uint32_t size = io::u32be(*header, 0);
        if (size == 1) {
            auto wide = read_at(file, p + 8, 8);
            if (!wide) return std::unexpected(wide.error());
            atom.size = io::u64be(*wide, 0);
            atom.header_len = 16;
        } else {
            atom.size = size == 0 ? length - p : size;
        }
        // Every listed atom therefore lies inside the file and covers its own header, so callers
        // can subtract header_len from size without wrapping.
        if (atom.size < atom.header_len || atom.size > length - p) break;
        list.push_back(atom);
        p += atom.size;
    }
    return list;
}

// Stops at the first atom whose size is below 8 or overruns the rest, keeping those before it. As
// p never passes the end, the subtraction in the loop condition can't wrap.
std::vector<ChildAtom> child_atoms(View bytes) {
    std::vector<ChildAtom> children;
    std::size_t p = 0;
    while (bytes.size() - p >= 8) {
        const std::uint32_t size = io::u32be(bytes, p);
        if (size < 8 || size > bytes.size() - p) break;
        children.push_back({io::as_text(bytes.subspan(p + 4, 4)), bytes.subspan(p + 8, size - 8)});
        p += size;
    }
    return children;
}

// Follows the first child of each kind and doesn't go back to try a later one. An empty path
// returns the input itself.
std::optional<View> find(View bytes, std::initializer_list<std::string_view> path) {
    View current = bytes;
    for (const std::string_view kind : path) {
        const auto child = first_child(current, kind);
        if (!child) return std::nullopt;
        current = child->body;
        // The children of meta come after 4 bytes of version and flags, unlike in the plain
        // containers.
        if (kind == "meta") {
            if (current.size() < 4) return std::nullopt;
            current = current.subspan(4);
        }
    }
    return current;
}

// Looks at the first sample entry only. In the stsd body, 8 bytes hold version, flags and entry
// count, so the entry's kind is at 12; its 36 bytes of header and audio fields end at 44, where
// the inner alac atom is searched. The 28 bytes required of it let read_mp4 read a 32-bit field at
// 24.
std::optional<View> alac_config(View trak) {
    const auto stsd = find(trak, {"mdia", "minf", "stbl", "stsd"});
    if (!stsd || stsd->size() < 44 || !io::starts_with(*stsd, 12, "alac")) return std::nullopt;
    for (const auto& child : child_atoms(stsd->subspan(44))) {
        if (child.kind == "alac" && child.body.size() >= 28) return child.body;
    }
    return std::nullopt;
}

void itunes_tags(View ilst, TagList& tags, PictureList& pictures) {
    for (const auto& item : child_atoms(ilst)) {
        std::vector<View> data;
        for (const auto& child : child_atoms(item.body)) {
            if (child.kind == "data") data.push_back(child.body);
        }
        // An item whose first data atom can't hold the 8-byte prefix is skipped whole, even if
        // later ones could.
        if (data.empty() || data.front().size() < 8) continue;
        const View value = data.front();
        if (item.kind == "trkn" || item.kind == "disk") {
            // After the prefix come 2 unused bytes, the number and the total. The bytes 00 00 00
            // 04 00 0A give "4/10", and a total of 0 gives just "4".
            if (value.size() < 8 + 6) continue;
            const std::uint16_t number = io::u16be(value, 8 + 2);
            const std::uint16_t total = io::u16be(value, 8 + 4);
            if (number == 0) continue;
            std::string text = std::to_string(number);
            if (total != 0) text += "/" + std::to_string(total);
            tags.emplace_back(item.kind == "trkn" ? "TRACKNUMBER" : "DISCNUMBER", std::move(text));
        } else if (item.kind == "covr") {
            // Cover art is the one item where all data atoms count; the others use the first.
            // Bodies with nothing after the prefix are left out.
            for (const View picture : data) {
                if (picture.size() > 8) pictures.emplace_back(picture.begin() + 8, picture.end());
            }
        } else if (item.kind == "----") {
            // Free-form items carry their name in a child atom, again behind 4 bytes of version
            // and flags. The name goes through the same mapping as ID3 TXXX descriptions, so both
            // formats end up with the same keys.
            const auto name = first_child(item.body, "name");
            if (!name || name->body.size() < 4) continue;
            const std::string description =
                text::decode_utf8_lossy(io::as_text(name->body.subspan(4)));
            std::string text = value_text(value);
            if (!text.empty()) tags.emplace_back(vorbis_key_for(description), std::move(text));
        } else {
            for (const auto& known : kTextItems) {
                if (item.kind != known.kind) continue;
                std::string text = value_text(value);
                if (!text.empty()) tags.emplace_back(std::string(known.key), std::move(text));
                break;
            }
        }
    }
}

// Without this check a start past the end would find no atoms and be reported as success.
bool patch_offsets(std::span<std::uint8_t> bytes, std::size_t start, std::int64_t delta) {
    if (start > bytes.size()) return false;
    return patch(bytes, start, delta, 0);
}

std::expected<void, std::string> read_mp4(io::FileDescriptor file, std::uint64_t length,
                                          OtherLayout& layout) {
    auto list = atoms(file, length);
    if (!list) return std::unexpected(list.error());
    const auto moov =
        std::find_if(list->begin(), list->end(), [](const Atom& a) { return a.is("moov"); });
    const auto mdat =
        std::find_if(list->begin(), list->end(), [](const Atom& a) { return a.is("mdat"); });
    if (moov == list->end()) return std::unexpected("no moov atom");
    if (mdat == list->end()) return std::unexpected("no mdat atom");
    auto body = read_at(file, moov->offset + moov->header_len, moov->size - moov->header_len);
    if (!body) return std::unexpected(body.error());

    layout.format = "alac";
    std::optional<View> trak;
    std::optional<View> config;
    // Takes the first track with an ALAC configuration and passes over others. trak and config are
    // views into body, so body has to stay alive until the end.
    for (const auto& child : child_atoms(*body)) {
        if (child.kind != "trak") continue;
        if ((config = alac_config(child.body))) {
            trak = child.body;
            break;
        }
    }
    if (!config) {
        return std::unexpected(
            "not an Apple Lossless (ALAC) file; AAC and other lossy formats are not supported");
    }
    layout.bits = (*config)[9];
    layout.channels = (*config)[13];
    layout.sample_rate = io::u32be(*config, 24);

    // Version 1 stores its two dates in 64 bits instead of 32, which moves the time scale from 12
    // to 20 and the duration from 16 to 24. If the atom is missing, too short or has a scale of 0,
    // total_samples is left untouched.
    if (const auto mdhd = find(*trak, {"mdia", "mdhd"}); mdhd && !mdhd->empty()) {
        const bool v1 = (*mdhd)[0] == 1;
        std::uint64_t scale = 0;
        std::uint64_t duration = 0;
        if (v1 && mdhd->size() >= 32) {
            scale = io::u32be(*mdhd, 20);
            duration = io::u64be(*mdhd, 24);
        } else if (!v1 && mdhd->size() >= 20) {
            scale = io::u32be(*mdhd, 12);
            duration = io::u32be(*mdhd, 16);
        }
        if (scale != 0) {
            // Converts from the track's time scale to samples: 6000 units at 600 per second and
            // 44100 Hz give 441000. The product can exceed 64 bits, so it is formed in 128 and the
            // result is capped.
            const io::UInt128 samples =
                static_cast<io::UInt128>(duration) * layout.sample_rate / scale;
            layout.total_samples =
                samples > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(samples);
        }
    }
    if (layout.sample_rate == 0 || layout.channels == 0 || layout.bits < 16 || layout.bits > 32) {
        return std::unexpected("unsupported ALAC format");
    }
    layout.audio_start = mdat->offset + mdat->header_len;
    layout.audio_end = mdat->offset + mdat->size;
    layout.big_endian = false;
    if (const auto ilst = find(*body, {"udta", "meta", "ilst"})) {
        itunes_tags(*ilst, layout.tags, layout.pictures);
    }
    return {};
}

std::expected<std::optional<FastStart>, std::string> mp4_fast_start(
    const std::filesystem::path& path) {
    auto file = io::open_read(path);
    if (!file) return std::unexpected(file.error());
    return mp4_fast_start(*file);
}

// An empty optional means that the file can't be rearranged this way, while an error means that
// reading failed. On success the new file is head followed by the bytes from mdat_start to
// mdat_end of the old one.
std::expected<std::optional<FastStart>, std::string> mp4_fast_start(io::FileDescriptor file) {
    auto length = file.size();
    if (!length) return std::unexpected(length.error());
    auto list = atoms(file, *length);
    if (!list) return std::unexpected(list.error());
    const Atom* mdat = nullptr;
    const Atom* moov = nullptr;
    const Atom* ftyp = nullptr;
    int mdat_count = 0;
    for (const auto& atom : *list) {
        if (atom.is("mdat")) mdat = &atom, ++mdat_count;
        if (atom.is("moov") && !moov) moov = &atom;
        if (atom.is("ftyp") && !ftyp) ftyp = &atom;
    }
    // One delta fits all offsets only if there is a single mdat to move.
    if (mdat_count != 1 || !moov) return std::nullopt;
    FastStart result;
    if (ftyp) {
        auto bytes = read_at(file, ftyp->offset, ftyp->size);
        if (!bytes) return std::unexpected(bytes.error());
        result.head = std::move(*bytes);
    }
    auto moov_bytes = read_at(file, moov->offset, moov->size);
    if (!moov_bytes) return std::unexpected(moov_bytes.error());
    // The new place of mdat minus the old one; it has to be computed while head holds only ftyp.
    // With ftyp of 32 bytes, mdat at 32 and moov of 5000 bytes at the end, it is 32 + 5000 - 32 =
    // 5000. If ftyp, moov and mdat already follow each other directly, it is 0.
    const std::int64_t delta = static_cast<std::int64_t>(result.head.size() + moov->size) -
                               static_cast<std::int64_t>(mdat->offset);
    if (!patch_offsets(*moov_bytes, moov->header_len, delta)) return std::nullopt;
    result.head.insert(result.head.end(), moov_bytes->begin(), moov_bytes->end());
    result.mdat_start = mdat->offset;
    result.mdat_end = mdat->offset + mdat->size;
    return result;
}

}  // namespace quillet::formats
