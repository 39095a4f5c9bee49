/*
 * Turns a Vorbis comment body into a vendor string and a list of raw entries, edits that list and
 * serialises it again. Entries stay bytes throughout, so untouched ones are written back exactly
 * as read, even with invalid UTF-8; decoding serves only key matching. Bytes after the last
 * counted entry are not kept.
 */
#include "server/tagwriter/comments.hpp"

#include <algorithm>
#include <string_view>

#include "core/text/utf8.hpp"

namespace quillet::tagwriter {

namespace {

// A forged entry count must not make us allocate before the entries are seen.
constexpr std::size_t kReserveCap = 4096;

std::string ascii_upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::uint32_t u32le(View bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | (std::uint32_t{bytes[at + 1]} << 8) |
           (std::uint32_t{bytes[at + 2]} << 16) | (std::uint32_t{bytes[at + 3]} << 24);
}

void append_u32le(Bytes& out, std::size_t value) {
    // Low byte first: 258 goes out as 02 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

std::expected<Comments, WriteError> Comments::parse(View body) {
    const auto malformed = std::unexpected(WriteError{WriteError::Malformed{}});
    if (body.size() < 4) return malformed;
    const std::uint64_t vendor_length = u32le(body, 0);
    // The 8 covers the vendor length and the entry count, so the count can be read below without
    // another check. The 64-bit length keeps the sum from wrapping.
    if (body.size() < 8 + vendor_length) return malformed;
    Comments comments;
    comments.vendor.assign(body.begin() + 4,
                           body.begin() + 4 + static_cast<std::ptrdiff_t>(vendor_length));
    std::size_t position = 4 + vendor_length;
    const std::uint32_t count = u32le(body, position);
    position += 4;
    comments.entries.reserve(std::min<std::size_t>(count, kReserveCap));
    for (std::uint32_t i = 0; i < count; ++i) {
        // The position never passes the end of the body, so this subtraction cannot wrap; adding a
        // length to the position is done only after it is known to fit.
        if (body.size() - position < 4) return malformed;
        const std::uint64_t length = u32le(body, position);
        position += 4;
        if (body.size() - position < length) return malformed;
        const auto entry = body.subspan(position, length);
        comments.entries.emplace_back(entry.begin(), entry.end());
        position += length;
    }
    return comments;
}

std::string Comments::key_of(View entry) {
    const auto equals = std::find(entry.begin(), entry.end(), std::uint8_t{'='});
    const std::string_view raw(reinterpret_cast<const char*>(entry.data()),
                               static_cast<std::size_t>(equals - entry.begin()));
    return ascii_upper(text::decode_utf8_lossy(raw));
}

void Comments::apply(std::span<const FieldChange> changes) {
    // Keys are gathered from all changes before anything is appended, so a value added by one
    // change is not deleted by another that names the same key.
    std::vector<std::string> doomed;
    for (const auto& change : changes) {
        doomed.push_back(ascii_upper(change.key));
        for (const auto& key : change.remove)
            doomed.push_back(ascii_upper(key));
    }
    std::erase_if(entries, [&](const Bytes& entry) {
        return std::find(doomed.begin(), doomed.end(), key_of(entry)) != doomed.end();
    });
    for (const auto& change : changes) {
        for (const auto& value : change.values) {
            // A change with only empty values therefore just removes the field.
            if (value.empty()) continue;
            Bytes entry(change.key.begin(), change.key.end());
            entry.push_back('=');
            entry.insert(entry.end(), value.begin(), value.end());
            entries.push_back(std::move(entry));
        }
    }
}

Bytes Comments::encode() const {
    Bytes out;
    append_u32le(out, vendor.size());
    out.insert(out.end(), vendor.begin(), vendor.end());
    append_u32le(out, entries.size());
    for (const auto& entry : entries) {
        append_u32le(out, entry.size());
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

}  // namespace quillet::tagwriter
