#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The duplicates report: albums that look like the same album, and files with identical audio.
namespace quillet::model {

struct DuplicateMember {
    std::int64_t id = 0;
    std::string title;
    std::optional<std::string> artist;
    std::optional<std::int64_t> year;
    std::optional<std::string> label;
    std::optional<std::string> artwork;
    std::int64_t trackCount = 0;
    std::string quality;  // best bits per sample / kHz, e.g. 24/96
    std::int64_t sizeBytes = 0;
    std::vector<std::string> folders;
};

struct DuplicateGroup {
    std::string kind;  // one of the duplicate_kind texts
    std::string title;
    std::vector<DuplicateMember> members;
    std::vector<std::string> differences;  // duplicate_difference texts, in their order
};

struct DuplicateFile {
    std::int64_t trackId = 0;
    std::string title;
    std::string artist;
    std::optional<std::string> album;
    std::string path;
    std::int64_t sizeBytes = 0;
    std::string quality;
};

struct DuplicateFileGroup {
    std::string md5;
    std::vector<DuplicateFile> files;
    std::int64_t wastedBytes = 0;
};

struct DuplicateReport {
    std::vector<DuplicateGroup> groups;
    std::int64_t albumsInvolved = 0;
    std::vector<DuplicateFileGroup> fileGroups;
    std::int64_t fileGroupsTotal = 0;
    std::int64_t wastedBytes = 0;
};

// Why the albums of a group form a group.
namespace duplicate_kind {
inline constexpr std::string_view split = "split";      // one folder's files in several albums
inline constexpr std::string_view copy = "copy";        // the same album in several folders
inline constexpr std::string_view version = "version";  // same title, other quality or edition
}  // namespace duplicate_kind

// What differs between the members of a group, in the order a group lists them.
namespace duplicate_difference {
inline constexpr std::string_view title = "標題不完全相同（括號內的字不同）";
inline constexpr std::string_view album_artist = "專輯藝人不同";
inline constexpr std::string_view year = "年份不同";
inline constexpr std::string_view label = "廠牌不同";
inline constexpr std::string_view quality = "音質不同";
inline constexpr std::string_view track_count = "曲數不同";
inline constexpr std::string_view split_folder =
    "有檔案在同一個資料夾，卻被分成不同專輯：通常是 tag 不一致";
}  // namespace duplicate_difference

}  // namespace quillet::model
