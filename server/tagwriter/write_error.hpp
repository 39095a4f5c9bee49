#pragma once

#include <cstddef>
#include <string>
#include <variant>

// The failure of a tag write, an ID3 removal or an undo, with the sentence a user reads.
namespace quillet::tagwriter {

// The most comments a Vorbis comment block may hold: libFLAC refuses the metadata of a file with
// more (and with it every player built on it, and `flac -t`).
inline constexpr std::size_t kMaxComments = 100000;

// An operating-system failure: its errno value (0 when only a text is known) and its text.
struct IoFailure {
    int code = 0;
    std::string text;
};

struct WriteError {
    struct NeedsRepair {
        std::string reason;
    };
    struct ReadOnly {};
    struct Changed {};
    struct NotVerified {};
    struct TooLarge {};
    struct Malformed {};
    struct Backup {
        std::string reason;
    };
    struct Io {
        IoFailure failure;
    };
    // The file at the track's path is not the one the catalogue knows (a link to another file,
    // another size, no signature of its format).
    struct NotCatalogued {
        std::string reason;
    };
    // The comment list would hold more entries than libFLAC reads (kMaxComments).
    struct TooManyComments {
        std::size_t count = 0;
    };
    // libFLAC refuses the written copy, where it accepted the file before; the reason is its own.
    struct Unplayable {
        std::string reason;
    };

    std::variant<NeedsRepair, ReadOnly, Changed, NotVerified, TooLarge, Malformed, Backup, Io,
                 NotCatalogued, TooManyComments, Unplayable>
        value;

    template <class Variant>
    bool is() const {
        return std::holds_alternative<Variant>(value);
    }
    std::string message() const;
};

// Permission denied and read-only file systems become ReadOnly (the folder cannot be written);
// every other errno value becomes Io with the system's text.
WriteError from_errno(int code);

}  // namespace quillet::tagwriter
