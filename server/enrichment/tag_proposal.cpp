/*
 * Builds a tag edit from the selected fields for which the release has a usable value. The others
 * are left unset, so an empty title or a position of 0 does not enter the proposal.
 */
#include "server/enrichment/tag_proposal.hpp"

#include <algorithm>

namespace quillet::enrichment {

model::TagEdit proposal(const model::Track& track, const ReleaseTrack& release_track,
                        const ReleaseInfo& release,
                        const std::optional<std::vector<std::string>>& fields) {
    const auto selected = [&](std::string_view name) {
        // A list that is present but empty selects nothing, unlike an absent one.
        return !fields || std::ranges::find(*fields, name) != fields->end();
    };
    model::TagEdit edit;
    if (selected("title") && !release_track.title.empty()) edit.title = release_track.title;
    if (selected("artists") && !release_track.artist.empty())
        edit.artists = std::vector<std::string>{release_track.artist};
    if (selected("album") && !release.title.empty()) edit.album = release.title;
    if (selected("albumArtist") && !release.artist.empty()) edit.albumArtist = release.artist;
    if (selected("trackNo") && release_track.position > 0) edit.trackNo = release_track.position;
    // A single-disc release proposes a disc number only if the track already has one; with two or
    // more media it is proposed regardless.
    if (selected("discNo") && (track.discNo || release.media_count >= 2))
        edit.discNo = release_track.disc;
    if (selected("year") && release.year) edit.year = release.year;
    if (selected("genres") && !release.genres.empty()) edit.genres = release.genres;
    if (selected("label") && release.label) edit.label = release.label;
    return edit;
}

}  // namespace quillet::enrichment
