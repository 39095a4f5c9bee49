#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// What an album card does with its album: play it, queue it, open the tag editor for its tracks
// or the album information sheet. Playing and queueing take the album's available tracks in the
// server's order; the tag editor takes all of them. Every action fetches the album anew (nothing
// is cached); a failed fetch counts as an album without tracks. Actions run independently and may
// end in either order; those still waiting for their album when this object goes are dropped.
// Main thread only.
class AlbumActions {
  public:
    explicit AlbumActions(LibraryActions& actions) : actions_(actions) {}

    void play(std::int64_t albumId);
    void enqueue(std::int64_t albumId, bool next);
    void editTags(std::int64_t albumId);
    // At once, without a server call.
    void findAlbumInfo(const kit::schemas::Album& album);

  private:
    void tracks(std::int64_t albumId, bool includeUnavailable,
                std::function<void(std::vector<kit::schemas::Track>)> done);

    LibraryActions& actions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet::app
