#pragma once

#include <cstdint>

#include "server/catalogue/library.hpp"
#include "server/recommendations/album_model.hpp"
#include "server/recommendations/track_stats.hpp"

namespace quillet::recommendations {

// The album model and the play statistics of one request, built from one read of the rows.
struct ModelAndStats {
    Model albums;
    TrackStats stats;
};

// Reads the rows of both at once (the tracks, their genres and the history are read once) and
// builds them as build_model and track_stats would.
catalogue::Result<ModelAndStats> build_model_and_stats(catalogue::Library& library,
                                                       std::int64_t now);

}  // namespace quillet::recommendations
