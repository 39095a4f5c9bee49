#pragma once

#include <filesystem>

namespace quillet::watcher {

// True when a change of this path can matter to the catalogue: no name along the whole path (the
// part that names the music folder included) starts with "#", "." or "@". That leaves out hidden
// files and folders, among them the catalogue's own probe and temporary files, and everything
// below a folder such as "@eaDir" or "#recycle".
bool relevant(const std::filesystem::path& path);

// True when `path` lies under `root`: the root's components are a leading part of the path's
// (the path may equal the root). "/music2/a" does not lie under "/music".
bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace quillet::watcher
