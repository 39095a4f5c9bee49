#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/duplicates.hpp"

// Grouping albums that look like the same album.
namespace quillet::catalogue::admin {

// The key that decides which albums are compared at all: the letters and digits of the title
// outside any brackets, lower-cased; the whole title's when nothing is left outside them.
std::string base_title(std::string_view title);

// Groups albums of one base title whose album artists are linked (one of them has none, or one
// normalised name contains the other), transitively. Fills `groups` (split first, then copies,
// then versions, each by lower-cased title) and `albumsInvolved`; the file fields stay empty.
model::DuplicateReport find_duplicates(std::vector<model::DuplicateMember> members);

}  // namespace quillet::catalogue::admin
