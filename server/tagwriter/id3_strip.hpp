#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "core/io/file_descriptor.hpp"
#include "server/tagwriter/guarded_replace.hpp"
#include "server/tagwriter/metadata_blocks.hpp"
#include "server/tagwriter/write_error.hpp"

namespace quillet::tagwriter {

// The file's first ten bytes can be read and start with "ID3". Every error gives false.
bool has_id3(const std::filesystem::path& path);
bool has_id3(io::FileDescriptor file);

// The hex BLAKE3 digest of the file's bytes from `offset` to its end, or the system's text.
std::expected<std::string, std::string> hash_from(io::FileDescriptor file, std::uint64_t offset);

}  // namespace quillet::tagwriter

// Removing an ID3v2 tag from the front of a FLAC file, and putting it back.
namespace quillet::tagwriter {

struct Id3Stripped {
    Bytes prefix;              // the removed bytes, exactly as they stood
    std::string written_hash;  // hex BLAKE3 of the whole new file
};

// Receives the removed prefix and the new file's hash before the new file replaces the old one.
using Id3BackupHook =
    std::function<std::expected<void, WriteError>(const Bytes& prefix, const std::string& hash)>;

std::expected<Id3Stripped, WriteError> strip_id3(const std::filesystem::path& path,
                                                 const Id3BackupHook& backup,
                                                 const StepObserver& observer = {});

// Puts `prefix` back in front of the file, provided the whole file still hashes to
// `expected_hash` (Changed otherwise).
std::expected<void, WriteError> restore_id3(const std::filesystem::path& path, View prefix,
                                            const std::string& expected_hash,
                                            const StepObserver& observer = {});

// The same two on a file opened already (open_target), for callers that checked what they opened.
std::expected<Id3Stripped, WriteError> strip_id3(const OpenTarget& target,
                                                 const Id3BackupHook& backup,
                                                 const StepObserver& observer = {});
std::expected<void, WriteError> restore_id3(const OpenTarget& target, View prefix,
                                            const std::string& expected_hash,
                                            const StepObserver& observer = {});

// The shared rewrite: `header` and then the target's bytes from `offset`. Returns the hash of
// the whole new file.
std::expected<std::string, WriteError> replace_with_prefix(const OpenTarget& target, View header,
                                                           std::uint64_t offset,
                                                           const CommitHook& hook,
                                                           const StepObserver& observer = {});

}  // namespace quillet::tagwriter
