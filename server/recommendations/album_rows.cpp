/*
 * Loads album records in one lookup into a map keyed by id, then copies out the records a row asks
 * for, so order and repeats follow the row's ids.
 */
#include "server/recommendations/album_rows.hpp"

#include <utility>

namespace quillet::recommendations {

catalogue::Result<AlbumsById> AlbumsById::fetch(catalogue::Library& library,
                                                std::span<const std::int64_t> ids) {
    auto albums = library.albums_by_ids(ids);
    if (!albums) return std::unexpected(albums.error());
    AlbumsById found;
    for (auto& album : *albums) {
        // The id is copied before the record is moved; emplace keeps the first of two records with
        // one id.
        const std::int64_t id = album.id;
        found.albums_.emplace(id, std::move(album));
    }
    return found;
}

std::vector<quillet::model::Album> AlbumsById::in_order(std::span<const std::int64_t> ids) const {
    std::vector<quillet::model::Album> out;
    out.reserve(ids.size());
    for (std::int64_t id : ids) {
        if (auto found = albums_.find(id); found != albums_.end()) out.push_back(found->second);
    }
    return out;
}

}  // namespace quillet::recommendations
