#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>
#include <vector>

#include "server/catalogue/library.hpp"

// The temporary files of rewrites of music files (tag edits, ID3 removals and their undos): each
// rewrite builds the new file beside the music file under such a name and renames it over the
// music file. A rewrite killed or cut off by a power loss leaves it behind, as large as the music
// file.
//
// The name alone proves nothing: a user may name a file so, and a rewrite of another process (a
// second server sharing the music folder) may be writing its copy right now. Such a file is
// removed only when it is provably an abandoned copy:
// - no process holds it: the writer keeps an exclusive flock on its copy from its creation until
//   after the rename, and the clean-up takes the lock without waiting or leaves the file;
// - it begins as every file a rewrite writes does: as a FLAC stream, or as an ID3v2 tag (which
//   the undo of an ID3 removal puts back in front of one);
// - nothing was written to it for kAbandonedAfter, so a writer that takes no lock (or a file
//   system without locks) is not cut off while it writes.
// A copy killed right after its creation is still empty and stays.
namespace quillet::scanner {

inline constexpr std::string_view kRewriteTempPrefix = ".quillet-tmp-";
inline constexpr std::chrono::minutes kAbandonedAfter{5};

// The prefix followed by exactly six ASCII letters and digits.
bool is_rewrite_temp_name(std::string_view name);

// Removes the file at `path` (not followed if it is a link) when it is an abandoned copy as
// above; logs what it removed. True when it did.
bool remove_if_abandoned(const std::filesystem::path& path);

// remove_if_abandoned for each of the files a scan found, unless a rewrite is running in another
// thread of this process: where locks belong to the process rather than to the open file (flock
// over NFS), opening and closing its copy here would drop the writer's lock. The next scan, or
// the next rewrite in that folder, looks again. Called with the scan lock held.
void remove_rewrite_leftovers(catalogue::Library& library,
                              const std::vector<std::filesystem::path>& paths);

}  // namespace quillet::scanner
