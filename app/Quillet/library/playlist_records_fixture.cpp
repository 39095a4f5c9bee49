/*
 * Builds the track and playlist records that tests encode as server replies. A playlist with
 * tracks derives its count and duration from them, so the two parts of a record agree.
 */
#include "app/Quillet/library/playlist_records_fixture.hpp"

#include <utility>

namespace quillet::app::testing {

kit::schemas::Track track(std::int64_t id, bool available) {
    kit::schemas::Track out;
    out.id = id;
    out.title = "Track " + std::to_string(id);
    out.artist = "Artist";
    out.album = "Album";
    // A little over a minute, so sums show in minutes and seconds: three tracks give 3:03.
    out.durationMs = 61'000;
    out.available = available;
    out.format.bitsPerSample = 16;
    out.format.sampleRate = 44'100;
    return out;
}

kit::schemas::Playlist playlist(std::int64_t id, std::string name, kit::schemas::PlaylistKind kind,
                                std::int64_t trackCount, std::int64_t durationMs) {
    kit::schemas::Playlist out;
    out.id = id;
    out.name = std::move(name);
    out.kind = kind;
    out.trackCount = trackCount;
    out.durationMs = durationMs;
    return out;
}

kit::schemas::PlaylistDetail detail(std::int64_t id, std::string name,
                                    std::vector<kit::schemas::Track> tracks,
                                    kit::schemas::PlaylistKind kind) {
    // Unavailable tracks count towards the duration too.
    std::int64_t duration = 0;
    for (const auto& t : tracks)
        duration += t.durationMs;
    // Taken before the tracks are moved into the result; a moved-from vector no longer tells its
    // size reliably.
    const auto count = std::int64_t(tracks.size());
    return {playlist(id, std::move(name), kind, count, duration), std::move(tracks)};
}

std::vector<std::int64_t> ids(const std::vector<kit::schemas::Track>& tracks) {
    std::vector<std::int64_t> out;
    for (const auto& t : tracks)
        out.push_back(t.id);
    return out;
}

}  // namespace quillet::app::testing
