#pragma once

#include <string>
#include <variant>

// The failure of a tag write, an ID3 removal or an undo, with the sentence a user reads.
namespace quillet::tagwriter {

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

    std::variant<NeedsRepair, ReadOnly, Changed, NotVerified, TooLarge, Malformed, Backup, Io>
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
