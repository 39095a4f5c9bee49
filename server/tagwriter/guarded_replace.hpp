#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "core/io/file_descriptor.hpp"
#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/write_error.hpp"

// The one road by which a music file is rewritten: the complete new file is built beside it
// under a temporary name, verified, synced to the device, checked against changes by others and
// only then renamed over the music file. Nothing is ever written into the music file itself, so
// a crash, a full disk or a power cut leaves either the old or the new file, whole.
namespace quillet::tagwriter {

// The points the rewrite passes, in order; a test can stop the process at each of them.
enum class Step {
    TempCreated,  // the temporary file exists, still empty
    Copying,      // after each piece copied into it
    Synced,       // its data reached the device
    Verified,     // it was read back and matched
    Owned,        // it has the music file's owner, group and permission bits, synced too
    Guarded,      // the music file was found unchanged
    Committed,    // the commit hook ran
    Renamed,      // the new file replaced the music file
    Done,         // the folder entry reached the device
};
using StepObserver = std::function<void(Step)>;

// Same device, inode, size, modification and status-change times (to the nanosecond).
bool same_version(const struct stat& a, const struct stat& b);

// The music file opened for a rewrite. A symbolic link is followed: `path` is the real file, so
// the new file goes beside it and the link stays a link. Opening also clears the temporary files
// that an interrupted rewrite left in that folder. A check, when given, sees the opened file
// first: its error (what did not fit) refuses the file as NotCatalogued, and nothing is done in
// the folder of a refused file.
struct OpenTarget {
    std::filesystem::path path;
    io::UniqueFileDescriptor file;  // read-only
    struct stat snapshot {};        // taken through `file` when it was opened
};
using TargetCheck = std::function<std::expected<void, std::string>(io::FileDescriptor)>;
std::expected<OpenTarget, WriteError> open_target(const std::filesystem::path& path,
                                                  const TargetCheck& check = {});

// Writes `header` and then the source's bytes from `offset` to its end into `temp`, syncs the
// data and reads it back: NotVerified when size, header or the digest of the copied bytes
// differ.
std::expected<void, WriteError> copy_with_header(io::FileDescriptor source, io::FileDescriptor temp,
                                                 View header, std::uint64_t offset,
                                                 const StepObserver& observer = {});

// Called after the new file is complete and verified and before it replaces the music file, with
// the hex BLAKE3 digest of the whole new file when one was asked for (else empty). Its error
// stops the rewrite.
using CommitHook = std::function<std::expected<void, WriteError>(const std::string& file_hash)>;

// Judges the new file, complete and verified, by what a reader of its format makes of it (the
// path names the temporary file), before anything depends on it; its error stops the rewrite.
using CopyCheck = std::function<std::expected<void, WriteError>(const std::filesystem::path& copy)>;

// Replaces the target with `header` followed by its bytes from `offset`. Returns the whole-file
// digest when `hash_whole_file`, otherwise an empty text. On failure the target is untouched
// and the temporary file is gone.
std::expected<std::string, WriteError> replace_guarded(const OpenTarget& target, View header,
                                                       std::uint64_t offset, bool hash_whole_file,
                                                       const CopyCheck& check,
                                                       const CommitHook& hook,
                                                       const StepObserver& observer = {});

}  // namespace quillet::tagwriter
