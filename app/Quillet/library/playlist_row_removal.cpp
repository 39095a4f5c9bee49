/*
 * Works through row removals one by one. A removal waits in the queue, becomes the running one,
 * has its playlist fetched and compared with the rows shown, and ends in finish, which starts the
 * next. The running removal holds the data for both requests, so it stays set until then.
 */
#include "app/Quillet/library/playlist_row_removal.hpp"

#include <set>
#include <utility>

namespace quillet::app {

std::optional<std::vector<std::int64_t>> keptTrackIds(
    const std::vector<kit::schemas::Track>& fetched, const std::vector<int>& positions,
    const std::vector<std::int64_t>& shownTrackIds) {
    if (positions.size() != shownTrackIds.size()) return std::nullopt;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const int position = positions[i];
        // The sign is checked first, because a negative position would turn into a huge index in
        // the cast.
        if (position < 0 || std::size_t(position) >= fetched.size()) return std::nullopt;
        if (fetched[std::size_t(position)].id != shownTrackIds[i]) return std::nullopt;
    }
    // With tracks 5, 6, 5 and position 2 this keeps 5, 6; removing by id would drop both fives.
    const std::set<int> removed(positions.begin(), positions.end());
    std::vector<std::int64_t> kept;
    for (std::size_t position = 0; position < fetched.size(); ++position) {
        if (!removed.contains(int(position))) kept.push_back(fetched[position].id);
    }
    return kept;
}

PlaylistRowRemovals& PlaylistRowRemovals::shared() {
    static PlaylistRowRemovals removals;
    return removals;
}

void PlaylistRowRemovals::add(Removal removal) {
    waiting_.push_back(std::move(removal));
    if (!running_) startNext();
}

void PlaylistRowRemovals::startNext() {
    if (waiting_.empty()) return;
    running_ = std::move(waiting_.front());
    waiting_.pop_front();
    running_->server.playlist(running_->playlistId,
                              [this](auto detail) { fetched(std::move(detail)); });
}

void PlaylistRowRemovals::fetched(
    std::expected<kit::schemas::PlaylistDetail, kit::LinkError> detail) {
    if (!detail) return finish(false);
    const auto kept = keptTrackIds(detail->tracks, running_->positions, running_->shownTrackIds);
    // The list changed since it was shown: the positions may name other tracks now. Nothing is
    // sent; the page reloads and shows the list as it is.
    if (!kept) return finish(true);
    running_->server.setPlaylistTracks(running_->playlistId, *kept,
                                       [this](const auto&) { finish(true); });
}

void PlaylistRowRemovals::finish(bool attempted) {
    // Cleared before the callback runs, so that a removal added there can start at once; the local
    // copy keeps the callback alive meanwhile.
    auto done = std::exchange(running_, std::nullopt);
    if (attempted && done->attempted) done->attempted();
    // The callback may have added a removal, which then started already.
    if (!running_) startNext();
}

}  // namespace quillet::app
