#include "server/watcher/relevant.hpp"

#include <string>
#include <vector>

namespace quillet::watcher {

namespace {

// The path's components with the empty ones (from repeated or trailing separators) and the "."
// ones past the first left out, so "/music/" and "/music/./" name the same folder as "/music".
std::vector<std::string> components(const std::filesystem::path& path) {
    std::vector<std::string> parts;
    for (const auto& part : path) {
        std::string name = part.string();
        if (name.empty() || (name == "." && !parts.empty())) continue;
        parts.push_back(std::move(name));
    }
    return parts;
}

}  // namespace

bool relevant(const std::filesystem::path& path) {
    for (const auto& part : path) {
        if (part == "." || part == ".." || part == path.root_directory()) continue;
        // Only the first character counts. The three marks are ASCII, and an invalid leading
        // byte would read as the replacement character, so the first byte decides alone.
        const std::string name = part.string();
        if (!name.empty() && (name.front() == '#' || name.front() == '.' || name.front() == '@'))
            return false;
    }
    return true;
}

bool lies_under(const std::filesystem::path& path, const std::filesystem::path& root) {
    const auto root_parts = components(root);
    const auto path_parts = components(path);
    if (root_parts.size() > path_parts.size()) return false;
    for (std::size_t i = 0; i < root_parts.size(); ++i) {
        if (root_parts[i] != path_parts[i]) return false;
    }
    return true;
}

}  // namespace quillet::watcher
