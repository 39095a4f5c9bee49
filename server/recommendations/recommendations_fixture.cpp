/*
 * Builds test input for the recommendations: models straight from a list of albums, and catalogue
 * albums whose tracks go one by one through Library::track, which gives each its source and file
 * identity.
 */
#include "server/recommendations/recommendations_fixture.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace quillet::recommendations::testing {

Model model_of(std::vector<Feat> feats) {
    Model model;
    model.feats = std::move(feats);
    // Must follow the assignment, as it indexes the albums now held.
    model.index_feats();
    return model;
}

std::int64_t Library::album(const catalogue::testing::AlbumRow& row, int tracks,
                            std::vector<std::int64_t>* track_ids,
                            const std::vector<std::int64_t>& genres, std::int64_t bits) {
    const std::int64_t id = write.album(row);
    for (int i = 0; i < tracks; ++i) {
        const std::int64_t track_id =
            track({.title = fmt::format("{} {}", row.title, i + 1),
                   .artist_display = fmt::format("{}-{}", row.title, i + 1),
                   .album = id,
                   .genres = genres,
                   .track_no = i + 1,
                   .bits = bits});
        if (track_ids) track_ids->push_back(track_id);
    }
    return id;
}

std::int64_t Library::track(catalogue::testing::TrackRow row) {
    // Source, file name and checksum are overwritten whatever the caller set. The shared counter
    // keeps them distinct across albums: the first track is f1.flac.
    row.source = source;
    row.file_name = fmt::format("f{}.flac", ++files);
    row.md5 = fmt::format("{:032x}", files);
    return write.track(row);
}

}  // namespace quillet::recommendations::testing
