#pragma once

#include <filesystem>

namespace quillet::catalogue {

// Whether a new file can be created directly in `folder`. The probe file gets a name no one can
// guess, is created exclusively (never following or truncating a file that is already there) and
// is removed at once.
bool probe_folder_writable(const std::filesystem::path& folder);

}  // namespace quillet::catalogue
