/*
 * Picks a folder's cover picture by file name alone, without opening any file. Directory entries
 * are ranked by name, those that match are gathered, and the lowest rank wins, with the path
 * breaking ties. A folder that cannot be listed or holds no match gives nothing.
 */
#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "core/text/utf8.hpp"
#include "server/artwork/artwork_store.hpp"

namespace quillet::artwork {

namespace {

// Rank of a cover file name: cover 0, folder 1, front 2; nothing for any other name.
std::optional<int> cover_rank(const std::string& file_name) {
    std::string name = text::decode_utf8_lossy(file_name);
    // Only ASCII letters are folded, so COVER.JPG ranks as cover.jpg does.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // The last dot splits the name: cover.old.jpg has the stem cover.old and gets no rank.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string stem = name.substr(0, dot);
    const std::string extension = name.substr(dot + 1);
    if (extension != "jpg" && extension != "jpeg" && extension != "png") return std::nullopt;
    if (stem == "cover") return 0;
    if (stem == "folder") return 1;
    if (stem == "front") return 2;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> folder_image(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    if (error) return std::nullopt;
    std::vector<std::pair<int, std::filesystem::path>> candidates;
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // A failure partway keeps the candidates found so far.
        if (error) break;
        const auto& path = it->path();
        if (const auto rank = cover_rank(path.filename().string())) {
            candidates.emplace_back(*rank, path);
        }
    }
    if (candidates.empty()) return std::nullopt;
    const auto best =
        std::min_element(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            // Directory order is unspecified, so equal ranks need an order of their own: Cover.png
            // comes before cover.jpg.
            return a.second.native() < b.second.native();
        });
    return best->second;
}

}  // namespace quillet::artwork
