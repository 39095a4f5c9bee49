#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/album.hpp"
#include "server/catalogue/library.hpp"
#include "server/recommendations/album_model.hpp"

namespace quillet::recommendations {

// The ids of the albums whose similarity to `album_id` is above 0.8, most similar first (equal
// scores by lower id), at most `limit`; none when the model does not hold the album. Pure.
std::vector<std::int64_t> similar_album_ids(const Model& model, std::int64_t album_id,
                                            std::size_t limit);

// The album records of similar_album_ids over a model built for `now`.
catalogue::Result<std::vector<model::Album>> similar_albums(catalogue::Library& library,
                                                            std::int64_t album_id,
                                                            std::size_t limit, std::int64_t now);

}  // namespace quillet::recommendations
