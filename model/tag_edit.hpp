#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Tag edits, ID3 repairs and their per-track outcomes.
namespace quillet::model {

// The tag values to change on a track; a field without a value leaves its tag alone. An empty
// text, a number of 0 or less, or a list with no non-blank entry removes the tag.
struct TagEdit {
    std::optional<std::string> title;
    std::optional<std::vector<std::string>> artists;
    std::optional<std::string> album;
    std::optional<std::string> albumArtist;
    std::optional<std::int64_t> trackNo;
    std::optional<std::int64_t> discNo;
    std::optional<std::int64_t> year;
    std::optional<std::vector<std::string>> genres;
    std::optional<std::string> label;
    std::optional<std::vector<std::string>> composers;
};

struct TagEditRequest {
    std::vector<std::int64_t> trackIds;
    TagEdit edit;
    bool dryRun = false;
    std::optional<std::string> coverBase64;  // a JPEG or PNG in standard Base64
    bool removeCover = false;                // ignored when coverBase64 is given
};

struct Id3RepairRequest {
    std::vector<std::int64_t> trackIds;  // empty: every affected track in writable folders
    bool dryRun = false;
};

enum class TagStatus { changed, unchanged, error };

// One changed field ("cover" for the front cover) with its values as text.
struct TagChange {
    std::string field;
    std::optional<std::string> oldValue;  // "old"
    std::optional<std::string> newValue;  // "new"
};

struct TrackTagResult {
    std::int64_t trackId = 0;
    std::string title;
    TagStatus status = TagStatus::unchanged;
    std::optional<std::string> message;
    std::vector<TagChange> changes;
};

struct TagEditResult {
    bool dryRun = false;
    std::vector<TrackTagResult> results;
};

}  // namespace quillet::model
