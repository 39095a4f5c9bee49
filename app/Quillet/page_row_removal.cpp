/*
 * Takes rows out of playlists through a queue that runs strictly one step at a time. `remove`
 * turns the chosen positions into a `Removal` and appends it to the shared `Line`. From there
 * `startNext` asks the server for the playlist, `fetched` compares and writes, and `finish` drops
 * the front entry and starts the next one. The `running` flag and the front of `waiting` belong
 * together: the entry stays in the deque until its last completion has run.
 */
#include "app/Quillet/page_row_removal.hpp"

#include <algorithm>
#include <deque>
#include <utility>

namespace quillet::app {

namespace {

// A row to remove: its position and the id of the track shown there.
struct Row {
    std::size_t position;
    std::int64_t trackId;
};

struct Removal {
    std::int64_t playlistId;
    std::vector<Row> rows;  // ascending positions, no repeats
};

// The bounds test comes first because the server's list may have become shorter than the one
// shown; a position past its end counts as a mismatch and is not read.
bool stillShown(const std::vector<Row>& rows, const std::vector<kit::schemas::Track>& tracks) {
    return std::ranges::all_of(rows, [&](const Row& row) {
        return row.position < tracks.size() && tracks[row.position].id == row.trackId;
    });
}

// Walks the tracks and the rows in step, which works only because the rows ascend without repeats.
// Tracks with ids 7, 8, 7 and a row at position 2 give 7, 8: the match is by position, so another
// entry of the same track stays.
std::vector<std::int64_t> keptIds(const std::vector<Row>& rows,
                                  const std::vector<kit::schemas::Track>& tracks) {
    std::vector<std::int64_t> kept;
    auto removed = rows.begin();
    for (std::size_t position = 0; position < tracks.size(); ++position) {
        if (removed != rows.end() && removed->position == position) {
            ++removed;
            continue;
        }
        kept.push_back(tracks[position].id);
    }
    return kept;
}

}  // namespace

// The queue, shared with the completions of the removal under way so that it outlives its owner.
struct PlaylistRowRemoval::Line : std::enable_shared_from_this<Line> {
    explicit Line(LibraryActions& owner) : actions(owner) {}

    // Called after each append and after each finished removal, so it must do nothing while one is
    // under way.
    void startNext() {
        if (running || waiting.empty()) return;
        running = true;
        const std::int64_t id = waiting.front().playlistId;
        actions.server().playlist(
            id, [self = shared_from_this()](
                    std::expected<kit::schemas::PlaylistDetail, kit::LinkError> current) {
                // The captured `self` keeps the line alive until the answer arrives, even if the
                // `PlaylistRowRemoval` is destroyed first.
                self->fetched(std::move(current));
            });
    }

    void fetched(std::expected<kit::schemas::PlaylistDetail, kit::LinkError> current) {
        if (!current) return finish(false);
        const Removal& removal = waiting.front();
        if (!stillShown(removal.rows, current->tracks)) return finish(true);
        actions.server().setPlaylistTracks(
            removal.playlistId, keptIds(removal.rows, current->tracks),
            [self = shared_from_this()](
                const std::expected<kit::schemas::PlaylistDetail, kit::LinkError>&) {
                self->finish(true);
            });
    }

    // `changed` asks for the views to reload; it does not mean that the write succeeded. The entry
    // must go and `running` must be cleared before `startNext`, which would otherwise return at
    // once and leave the queue stuck.
    void finish(bool changed) {
        waiting.pop_front();
        running = false;
        if (changed) actions.setPlaylistsVersion(actions.playlistsVersion() + 1);
        startNext();
    }

    LibraryActions& actions;
    std::deque<Removal> waiting;  // the front one is under way while `running`
    bool running = false;
};

PlaylistRowRemoval::PlaylistRowRemoval(LibraryActions& actions)
    : line_(std::make_shared<Line>(actions)) {}

void PlaylistRowRemoval::remove(std::int64_t playlistId,
                                const std::vector<kit::schemas::Track>& shown,
                                const std::vector<int>& positions) {
    // Sorting and dropping repeats gives `keptIds` the order it relies on: 4, 1, 4 becomes 1, 4.
    std::vector<int> sorted = positions;
    std::ranges::sort(sorted);
    const auto [first, last] = std::ranges::unique(sorted);
    sorted.erase(first, last);
    Removal removal{playlistId, {}};
    for (int position : sorted) {
        // The negative test must precede the cast, which would turn -1 into a huge unsigned value.
        if (position < 0 || std::size_t(position) >= shown.size()) continue;
        removal.rows.push_back({std::size_t(position), shown[std::size_t(position)].id});
    }
    if (removal.rows.empty()) return;
    line_->waiting.push_back(std::move(removal));
    line_->startNext();
}

// Includes the removal under way, since only `finish` takes it off.
std::size_t PlaylistRowRemoval::pending() const {
    return line_->waiting.size();
}

}  // namespace quillet::app
