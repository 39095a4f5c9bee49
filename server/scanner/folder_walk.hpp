#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quillet::scanner {

// One audio file found under a source's root.
struct FileEntry {
    std::string rel_path;    // relative to the root, components joined by '/'; valid UTF-8
    std::uint64_t size = 0;  // bytes
    std::int64_t mtime = 0;  // whole seconds since 1970; 0 when unknown or earlier

    bool operator==(const FileEntry&) const = default;
};

// Lists every file below `root`, at any depth, whose extension names a supported container,
// sorted by rel_path in byte order. Nothing when the root cannot be listed; errors below the root
// only leave the affected entries out.
//
// Symbolic links are followed, but each real folder (by device and inode) is walked once, so no
// graph of links makes the walk grow: of several paths to one folder, the one crossing the fewest
// links wins, then the shallowest, then the first in byte order. A link never leads into "/",
// "/proc", "/sys" or "/dev" (io::SystemFolders). Entries whose name starts with '#', '.' or '@'
// are left out with everything below them. A name that is not valid UTF-8 could not be opened
// again from the catalogue's text, so such files and folders are skipped with a warning naming
// their folder.
//
// A stop requested through `stop` ends the walk between folders; the list is then incomplete.
//
// When `leftovers` is given, the temporary files of interrupted rewrites (is_rewrite_temp_name)
// found in the walked folders are added to it, as full paths.
//
// Reads no file contents: one directory listing per folder and one metadata call per audio file.
// The calling thread lists folders together with a few helper threads ("scan-walker", ended
// before it returns), each holding at most one folder open. Shares nothing with other calls.
std::optional<std::vector<FileEntry>> walk(const std::filesystem::path& root,
                                           std::stop_token stop = {},
                                           std::vector<std::filesystem::path>* leftovers = nullptr);

}  // namespace quillet::scanner
