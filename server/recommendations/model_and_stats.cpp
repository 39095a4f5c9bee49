/*
 * Does one library read and feeds its two parts to the model and statistics builders with the same
 * `now`; a failed read is returned before either is built.
 */
#include "server/recommendations/model_and_stats.hpp"

#include <utility>

#include "server/catalogue/recommendation_rows.hpp"

namespace quillet::recommendations {

catalogue::Result<ModelAndStats> build_model_and_stats(catalogue::Library& library,
                                                       std::int64_t now) {
    auto rows = catalogue::read_recommendation_rows(library);
    if (!rows) return std::unexpected(rows.error());
    return ModelAndStats{.albums = model_from_rows(rows->model, now),
                         .stats = stats_from_rows(std::move(rows->stats), now)};
}

}  // namespace quillet::recommendations
