/*
 * Turns an album id into tracks and passes them to the library actions. Playing, queueing and tag
 * editing all go through tracks(), which fetches the album and calls back later; findAlbumInfo
 * skips the fetch and acts before it returns.
 */
#include "app/Quillet/library/album_actions.hpp"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include <QString>

namespace quillet::app {

void AlbumActions::tracks(std::int64_t albumId, bool includeUnavailable,
                          std::function<void(std::vector<kit::schemas::Track>)> done) {
    // The callback holds only a weak reference to alive_, so a pending request does not keep the
    // token going after its owner is destroyed.
    actions_.server().album(
        albumId, [alive = std::weak_ptr<bool>(alive_), includeUnavailable, done = std::move(done)](
                     std::expected<kit::schemas::AlbumDetail, kit::LinkError> result) {
            if (alive.expired()) return;
            std::vector<kit::schemas::Track> tracks;
            if (result) {
                if (includeUnavailable)
                    tracks = std::move(result->tracks);
                else
                    std::ranges::copy_if(result->tracks, std::back_inserter(tracks),
                                         &kit::schemas::Track::available);
            }
            // Runs after a failed fetch as well, with an empty list, so callers get an answer
            // either way.
            done(std::move(tracks));
        });
}

void AlbumActions::play(std::int64_t albumId) {
    // Capturing this relies on the expiry check in tracks(): the callback is not run once this
    // object is gone.
    tracks(albumId, false,
           [this](std::vector<kit::schemas::Track> tracks) { actions_.play(tracks, 0); });
}

void AlbumActions::enqueue(std::int64_t albumId, bool next) {
    tracks(albumId, false, [this, next](std::vector<kit::schemas::Track> tracks) {
        actions_.enqueue(tracks, next);
    });
}

void AlbumActions::editTags(std::int64_t albumId) {
    tracks(albumId, true, [this](std::vector<kit::schemas::Track> tracks) {
        TagTarget target;  // a fresh id
        target.tracks = std::move(tracks);
        actions_.setTagTarget(std::move(target));
    });
}

void AlbumActions::findAlbumInfo(const kit::schemas::Album& album) {
    actions_.setAlbumInfoTarget(
        AlbumInfoTarget{album.id, QString::fromStdString(album.title), album.artwork.has_value()});
}

}  // namespace quillet::app
