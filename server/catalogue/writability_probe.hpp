#pragma once

#include <filesystem>

namespace quillet::catalogue {

// Whether a new file can be created directly in `folder`. The probe file gets a name no one can
// guess, is created exclusively (never following or truncating a file that is already there) and
// is removed at once.
bool probe_folder_writable(const std::filesystem::path& folder);

// The same probe, giving why no file can be created (an errno value); 0 when one can.
int folder_write_error(const std::filesystem::path& folder);

}  // namespace quillet::catalogue
