#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/audio_fixture.hpp"

// Test support for the tag writer: FLAC files checked with the reference tools, ID3 prefixes,
// and the helper program that writes in another process.
namespace quillet::tagwriter::testing {

namespace fs = std::filesystem;
using formats::testing::Bytes;

// A FLAC file of white noise (it compresses badly, so a few seconds make megabytes).
void noise_flac(const fs::path& path, int seconds);

// `metaflac <options> <path>`'s output.
std::string metaflac(const std::string& options, const fs::path& path);
// The block types in file order, from `metaflac --list`.
std::vector<int> block_types(const fs::path& path);
// `flac -t` passes.
bool decodes(const fs::path& path);

// An ID3v2.3 tag of `size` body bytes (a title frame and zero padding).
Bytes id3_tag(std::size_t size);
Bytes cat(const Bytes& a, const Bytes& b);

// An undo's refusal, or "(undone)" when it succeeded: what a test compares with the sentence it
// expects, without reading the error of a success.
inline std::string refusal(const std::expected<void, std::string>& undone) {
    return undone ? "(undone)" : undone.error();
}

// The names of temporary files of the writer in a folder.
std::vector<std::string> temp_files(const fs::path& folder);
// Those of them that hold something: a copy killed right after its creation is empty, and its
// clean-up cannot tell it from a user's empty file of that name.
std::vector<std::string> temp_files_with_content(const fs::path& folder);
// Sets the modification time of the temporary files in a folder back past the age from which a
// clean-up takes an unlocked one for abandoned.
void age_temp_files(const fs::path& folder);

struct Outcome {
    int status = 0;  // the exit status, or 128 + the signal that ended the process
    std::string output;
};
// Runs the helper program with the arguments; as the unprivileged user "nobody" when asked, and
// through `wrapper` (a program and its arguments, such as strace) when given.
Outcome run_helper(const std::vector<std::string>& args, bool as_nobody = false,
                   const std::vector<std::string>& wrapper = {});
// Starts the helper program with the arguments without waiting for it; its process id.
pid_t start_helper(const std::vector<std::string>& args);
// True when the tests run as root and can switch to "nobody".
bool can_drop_privileges();
// True when "nobody" can read the file (every folder above it can be searched).
bool nobody_can_read(const fs::path& path);

}  // namespace quillet::tagwriter::testing
