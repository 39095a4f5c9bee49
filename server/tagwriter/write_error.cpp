/*
 * Turns a failed tag write into the sentence a user reads, and an errno value into such a failure.
 * message() visits the variant with one lambda per alternative, so an alternative added to
 * WriteError without its lambda does not compile. The text of a system failure is fetched in
 * from_errno() and handed back unchanged by message().
 */
#include "server/tagwriter/write_error.hpp"

#include "server/catalogue/track_file_check.hpp"

#include <cerrno>

#include "core/io/file_descriptor.hpp"

namespace quillet::tagwriter {

namespace {

// Inherits the call operator of each lambda, so that overload resolution picks the one whose
// parameter is the alternative held.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

}  // namespace

std::string WriteError::message() const {
    return std::visit(
        Overloaded{
            [](const NeedsRepair& e) {
                return "this file needs repair before its tags can be edited (" + e.reason + ")";
            },
            [](const ReadOnly&) -> std::string {
                // std::visit needs the same return type from each lambda; a bare literal would
                // deduce const char*, so these spell out std::string.
                return "the music folder is read-only; mount it writable to edit tags";
            },
            [](const Changed&) -> std::string {
                return "the file changed while it was being written; try again";
            },
            [](const NotVerified&) -> std::string {
                return "the written copy did not verify; the original file was not changed";
            },
            [](const TooLarge&) -> std::string {
                return "the tags are too large for a FLAC metadata block";
            },
            [](const Malformed&) -> std::string { return "the existing tag block is malformed"; },
            [](const Backup& e) { return "cannot save undo backup: " + e.reason; },
            [](const Io& e) { return e.failure.text; },
            [](const NotCatalogued&) { return std::string(catalogue::kFileChangedText); },
            [](const TooManyComments& e) {
                return "the tags have too many values for a FLAC file (" + std::to_string(e.count) +
                       " comments; players read at most " + std::to_string(kMaxComments) + ")";
            },
            [](const Unplayable& e) {
                return "FLAC players would refuse the written copy (" + e.reason +
                       "); the original file was not changed";
            },
        },
        value);
}

WriteError from_errno(int code) {
    // EACCES becomes ReadOnly and loses its number, while ENOSPC becomes Io with both code and
    // text.
    if (code == EPERM || code == EACCES || code == EROFS) return {WriteError::ReadOnly{}};
    return {WriteError::Io{{code, io::error_text(code)}}};
}

}  // namespace quillet::tagwriter
