#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/track_tags.hpp"
#include "model/tag_edit.hpp"
#include "server/tagwriter/comments.hpp"

// Turning a requested tag edit into the comment changes of one file.
namespace quillet::tagwriter {

// One field that really changes: the comment operation and the values shown to the client.
struct Planned {
    tagwriter::FieldChange change;
    std::string field;  // the TagEdit field's name
    std::optional<std::string> old_value;
    std::optional<std::string> new_value;  // none when the field is cleared
};

// One change per field that differs from the file, in the fixed field order.
std::vector<Planned> plan(const model::TagEdit& edit, const formats::TrackTags& current);

void text(std::string_view field, const std::optional<std::string>& requested,
          const std::optional<std::string>& current, std::span<const std::string> remove,
          std::string_view key, std::vector<Planned>& out);
void number(std::string_view field, const std::optional<std::int64_t>& requested,
            const std::optional<std::int64_t>& current, std::span<const std::string> remove_set,
            std::span<const std::string> remove_clear, std::string_view key,
            std::vector<Planned>& out);
void list(std::string_view field, const std::optional<std::vector<std::string>>& requested,
          const std::vector<std::string>& current, std::span<const std::string> remove,
          std::string_view key, std::vector<Planned>& out);

// Every entry trimmed, the empty ones dropped; order and duplicates kept.
std::vector<std::string> clean_list(const std::vector<std::string>& values);

std::vector<model::TagChange> tag_changes(std::span<const Planned> planned);
std::vector<tagwriter::FieldChange> field_changes(std::span<const Planned> planned);

}  // namespace quillet::tagwriter
