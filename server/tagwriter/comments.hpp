#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/write_error.hpp"

namespace quillet::tagwriter {

// The change of one tag field: every entry of `key` and of the `remove` keys goes, then one
// entry per non-empty value of `values` is appended under `key`.
struct FieldChange {
    std::string key;
    std::vector<std::string> values;
    std::vector<std::string> remove;

    bool operator==(const FieldChange&) const = default;
};

// The Vorbis comment list of one VORBIS_COMMENT block (no framing bit in FLAC).
struct Comments {
    Bytes vendor;  // kept as read, not necessarily UTF-8
    std::vector<Bytes> entries;

    // Malformed when a length runs past the body.
    static std::expected<Comments, WriteError> parse(View body);
    // The text before the first "=" (all of it without one), invalid UTF-8 replaced, with the
    // ASCII letters upper-cased.
    static std::string key_of(View entry);

    // All deletions of the list first, then the additions in order, so changed fields move to
    // the end and untouched ones keep their places.
    void apply(std::span<const FieldChange> changes);
    Bytes encode() const;
};

}  // namespace quillet::tagwriter
