#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/schemas.hpp"

// Removing rows from a playlist by their positions in the list the user saw.
namespace quillet::app {

// The track ids the playlist keeps when the rows at `positions` (ascending) go: the playlist as
// fetched now, without those positions. Nothing when the fetched list no longer matches the one
// shown: a position past its end, or a track there other than `shownTrackIds` (one per
// position). Removing by position drops one occurrence of a track listed twice, not both.
std::optional<std::vector<std::int64_t>> keptTrackIds(
    const std::vector<kit::schemas::Track>& fetched, const std::vector<int>& positions,
    const std::vector<std::int64_t>& shownTrackIds);

// The removals of the app, one at a time: each fetches the playlist, checks it against the rows
// shown and replaces its items with the kept tracks before the next one starts, so two removals
// clicked quickly never write over each other (the second one finds the list changed and sends
// nothing). A removal runs to its end whatever happens to the menu or page that asked for it.
// Main thread only.
class PlaylistRowRemovals {
  public:
    struct Removal {
        kit::QuilletServer server;
        std::int64_t playlistId = 0;
        std::vector<int> positions;
        std::vector<std::int64_t> shownTrackIds;
        // Called once the removal was attempted: after the replace (whatever its outcome) or
        // when the playlist had changed; not when the playlist could not be fetched.
        std::function<void()> attempted;
    };

    // The app's one queue.
    static PlaylistRowRemovals& shared();

    void add(Removal removal);

  private:
    void startNext();
    void fetched(std::expected<kit::schemas::PlaylistDetail, kit::LinkError> detail);
    void finish(bool attempted);

    std::deque<Removal> waiting_;
    std::optional<Removal> running_;
};

}  // namespace quillet::app
