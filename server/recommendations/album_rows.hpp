#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "model/album.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::recommendations {

// Album records fetched with one catalogue lookup, handed out row by row.
class AlbumsById {
  public:
    // Only albums with an available track on an online source are found.
    static catalogue::Result<AlbumsById> fetch(catalogue::Library& library,
                                               std::span<const std::int64_t> ids);
    // The records of `ids` in that order, ids without a record skipped.
    std::vector<quillet::model::Album> in_order(std::span<const std::int64_t> ids) const;

  private:
    std::unordered_map<std::int64_t, quillet::model::Album> albums_;
};

}  // namespace quillet::recommendations
