/*
 * Finds the albums most like a given one. similar_albums builds a model for the album, has
 * similar_album_ids score all the others against it and cut the ranking, then loads the records of
 * the ids left. An error from the model or the catalogue goes back to the caller.
 */
#include "server/recommendations/similar_albums.hpp"

#include <algorithm>
#include <utility>

#include "server/recommendations/jitter.hpp"
#include "server/recommendations/similarity.hpp"

namespace quillet::recommendations {

std::vector<std::int64_t> similar_album_ids(const Model& model, std::int64_t album_id,
                                            std::size_t limit) {
    const Feat* seed = model.find(album_id);
    if (!seed || limit == 0) return {};
    std::vector<std::pair<double, std::int64_t>> kept;
    for (const Feat& f : model.feats) {
        if (f.id == album_id) continue;
        const double score = similarity_score(model, *seed, f);
        // Strictly above: the same year alone gives 0.75 and is not enough, while a shared label
        // gives 1.0 and is.
        if (score > 0.8) kept.emplace_back(score, f.id);
    }
    const auto better = [](const auto& x, const auto& y) {
        if (!ranks_equal(x.first, y.first)) return ranks_above(x.first, y.first);
        return x.second < y.second;
    };
    // partial_sort needs its middle within the list, so the limit is capped at the number kept.
    // Only these first n are put in order.
    const std::size_t n = std::min(limit, kept.size());
    std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(n), kept.end(),
                      better);
    std::vector<std::int64_t> ids;
    ids.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        ids.push_back(kept[i].second);
    return ids;
}

catalogue::Result<std::vector<model::Album>> similar_albums(catalogue::Library& library,
                                                            std::int64_t album_id,
                                                            std::size_t limit, std::int64_t now) {
    auto model = build_likeness_model(library, album_id, now);
    if (!model) return std::unexpected(model.error());
    const auto ids = similar_album_ids(*model, album_id, limit);
    return library.albums_by_ids(ids);
}

}  // namespace quillet::recommendations
