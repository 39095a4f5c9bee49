#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/feed.hpp"
#include "model/feed_texts.hpp"
#include "server/catalogue/library.hpp"
#include "server/recommendations/album_model.hpp"

namespace quillet::recommendations {

// True unless the language text begins with the bytes "zh".
bool is_english(std::string_view lang);
quillet::model::FeedLanguage language_of(bool english);

// The rows of suggested albums, in order: because you played, up to two artist rows, picked for
// you, rediscover, new in your library (or the newest albums when nothing else can be
// recommended). No album is in two rows; rows left without albums are dropped.
catalogue::Result<std::vector<quillet::model::RecommendationSection>> recommendation_sections(
    catalogue::Library& library, const Model& albums, bool english, std::int64_t now);

// The same over a model built for `now`.
catalogue::Result<std::vector<quillet::model::RecommendationSection>> recommendations_in(
    catalogue::Library& library, std::string_view lang, std::int64_t now);

}  // namespace quillet::recommendations
