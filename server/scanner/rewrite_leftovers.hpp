#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "server/catalogue/library.hpp"

// The temporary files of rewrites of music files (tag edits, ID3 removals and their undos): each
// rewrite builds the new file beside the music file under such a name and renames it over the
// music file. A rewrite killed or cut off by a power loss leaves it behind, as large as the music
// file.
namespace quillet::scanner {

inline constexpr std::string_view kRewriteTempPrefix = ".quillet-tmp-";

// The prefix followed by exactly six ASCII letters and digits.
bool is_rewrite_temp_name(std::string_view name);

// Removes such files that a scan found (regular files only), each logged, unless a rewrite is
// running in another thread: it may be writing one of them, and the next scan, or the next
// rewrite in that folder, removes them instead. Called with the scan lock held.
void remove_rewrite_leftovers(catalogue::Library& library,
                              const std::vector<std::filesystem::path>& paths);

}  // namespace quillet::scanner
