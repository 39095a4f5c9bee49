#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/Quillet/library_actions.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// Removes rows from playlists, one removal at a time, and only when the server's list still has
// the rows the user saw.
//
// A removal names rows by their positions in the list shown. Two removals sent side by side
// would each read the playlist, filter it and write it back, so the later write could bring back
// rows the earlier one removed, or the positions could name other tracks by then. So removals
// wait in line: each reads the playlist's current list when its turn comes, checks that every
// row to remove still holds the track shown at that position, and only then writes the list
// without those rows. When a row no longer matches, nothing is written. After a write (whatever
// its outcome), and after a mismatch, the playlists counter goes up so the views show the
// server's list; when the list cannot be read, the removal ends without a trace.
//
// Removals under way finish after their owner is gone. `actions` must outlive them (the app
// model outlives every request). Main thread only; the server's completions arrive there.
class PlaylistRowRemoval {
  public:
    explicit PlaylistRowRemoval(LibraryActions& actions);

    // Queues the removal of `positions` (0-based, in any order) from playlist `playlistId`,
    // whose tracks were shown as `shown`. Positions outside `shown` are left out; nothing is
    // queued when none is left.
    void remove(std::int64_t playlistId, const std::vector<kit::schemas::Track>& shown,
                const std::vector<int>& positions);

    // Removals queued or under way.
    std::size_t pending() const;

  private:
    struct Line;
    std::shared_ptr<Line> line_;
};

}  // namespace quillet::app
