#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/feed.hpp"
#include "server/catalogue/library.hpp"

// The home feed: every row built afresh, rows that repeat an earlier one dropped, and five
// sections served per page.
namespace quillet::recommendations {

inline constexpr std::int64_t sections_per_page = 5;

// Drops every "albums" section of which 80% or more of its distinct albums appeared in one
// earlier "albums" section (dropped ones count as earlier too). Other kinds always stay.
void drop_repeated_rows(std::vector<quillet::model::FeedSection>& sections);

// Page `page` (below 0: page 0) of the sections, five a page; a page past the end is empty.
quillet::model::FeedPage cut_page(std::vector<quillet::model::FeedSection> sections,
                                  std::int64_t page);

// The feed page for the language (Traditional Chinese when it begins with "zh") seen at `now`.
catalogue::Result<quillet::model::FeedPage> feed_page(catalogue::Library& library,
                                                      std::string_view lang, std::int64_t page,
                                                      std::int64_t now);

}  // namespace quillet::recommendations
