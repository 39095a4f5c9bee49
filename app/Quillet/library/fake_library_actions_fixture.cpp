/*
 * Records the calls that library views make by appending their arguments to public lists, which a
 * test then reads in call order. Some calls also feed state back: setFocus stores the value that
 * focus() returns, and changeZone sets the zone and the playing flag before it runs the callbacks
 * kept by followZone, so they read the new state.
 */
#include "app/Quillet/library/fake_library_actions_fixture.hpp"

namespace quillet::app::testing {

void FakeLibraryActions::command(const kit::ZoneCommand& command) {
    // The number of plays is taken now: a command sent before the first play records 0.
    commands.push_back({command, plays.size()});
}

void FakeLibraryActions::play(const std::vector<kit::schemas::Track>& tracks,
                              std::int64_t startAt) {
    plays.push_back({tracks, startAt});
}

void FakeLibraryActions::enqueue(const std::vector<kit::schemas::Track>& tracks, bool next) {
    enqueues.push_back({tracks, next});
}

void FakeLibraryActions::toggleFavorite(const kit::schemas::Track& track) {
    favoriteToggles.push_back(track);
}

void FakeLibraryActions::setTagTarget(std::optional<TagTarget> target) {
    tagTargets.push_back(std::move(target));
}

void FakeLibraryActions::setAlbumInfoTarget(std::optional<AlbumInfoTarget> target) {
    albumInfoTargets.push_back(std::move(target));
}

void FakeLibraryActions::setFocus(const kit::ListQuery& focus) {
    focusSets.push_back(focus);
    focusValue = focus;
}

const kit::schemas::ZoneState* FakeLibraryActions::zone() const {
    // The pointer leads into currentZone, so it must not be kept across changeZone.
    return currentZone ? &*currentZone : nullptr;
}

void FakeLibraryActions::followZone(QObject* receiver, std::function<void()> changed) {
    zoneFollowers_.emplace_back(receiver, std::move(changed));
}

void FakeLibraryActions::changeZone(std::optional<kit::schemas::ZoneState> zone, bool isPlaying) {
    currentZone = std::move(zone);
    playing = isPlaying;
    // The QPointer turns null when its receiver is destroyed, and that callback is then skipped.
    for (const auto& [receiver, changed] : zoneFollowers_)
        if (receiver) changed();
}

void FakeLibraryActions::alert(const QString& message, const QString& detail) {
    alerts.emplace_back(message, detail);
}

}  // namespace quillet::app::testing
