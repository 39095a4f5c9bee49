/*
 * Turns one MusicBrainz release into tag edits for an album. enrich_album reads the album and the
 * release, pairs their tracks with the help of AcoustID recordings, gathers genres and a cover,
 * and gives the tag writer one edit per paired track. A track without a pair or a cover that was
 * not found is reported in the results and does not fail the call. The web requests are finished
 * before the writer runs, so a refused id, an unknown album or a failed release request leaves the
 * files untouched.
 */
#include "server/enrichment/album_enrichment.hpp"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "server/enrichment/acoustid.hpp"
#include "server/enrichment/cover_fetch.hpp"
#include "server/enrichment/fingerprint.hpp"
#include "server/enrichment/musicbrainz.hpp"
#include "server/enrichment/outside_ids.hpp"
#include "server/enrichment/release_reading.hpp"
#include "server/enrichment/tag_proposal.hpp"
#include "server/enrichment/track_pairing.hpp"
#include "server/tagwriter/tag_edits.hpp"

namespace quillet::enrichment {

namespace {

using Recordings = std::unordered_map<std::int64_t, std::string>;

// The release group's genre names, most counted first; none when it cannot be fetched.
std::vector<std::string> group_genres(WebAccess& web, const std::string& group_id) {
    auto group = mb_get(web, "release-group/" + group_id, {{"inc", "genres"}});
    if (!group) return {};
    std::vector<std::pair<std::int64_t, std::string>> counted;
    if (const auto* genres = array_of(member(*group, "genres"))) {
        for (const auto& genre : *genres) {
            auto name = text_of(member(genre, "name"));
            // A genre without a count is read as 0 and dropped.
            const std::int64_t count = integer_of(member(genre, "count")).value_or(0);
            if (name && count > 0) counted.emplace_back(count, std::move(*name));
        }
    }
    // The sort is stable, so genres with equal counts keep the order of the reply: a, b and c with
    // counts 3, 5 and 3 come out as b, a, c.
    std::ranges::stable_sort(counted,
                             [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> names;
    for (auto& [count, name] : counted)
        names.push_back(std::move(name));
    return names;
}

// Recordings of the available tracks that AcoustID recognises; a lookup error ends the
// recognition with what it has. A database error fails the enrichment.
std::expected<Recordings, std::string> recognise(catalogue::Library& library, WebAccess& web,
                                                 const std::vector<model::Track>& tracks) {
    Recordings recordings;
    const auto key = library.acoustid_key();
    // Without a key the map stays empty, and the tracks are paired without recordings.
    if (!key) return recordings;
    for (const auto& track : tracks) {
        if (!track.available) continue;
        auto file = library.track_file(track.id);
        if (!file) return std::unexpected(file.error().message);
        if (!*file) continue;
        auto print = fingerprint((*file)->path);
        // A file that gives no fingerprint costs only its own recording. The track still goes to
        // pair_tracks, and the loop moves on to the next one.
        if (!print) continue;
        auto found = acoustid_lookup(web, *key, print->duration, print->text);
        if (!found) break;
        if (*found) recordings.emplace(track.id, (*found)->recording_id);
    }
    return recordings;
}

// Stores the release id on the album and on the albums its tracks belong to now. The tag edit may
// have moved a track to another album, so each track is read again and the albumId in the old list
// is not used. Each album is listed once, and a track that cannot be read is passed over. Errors
// from storing are dropped, so the caller still gets the results of a write that has already
// happened.
void remember_release(catalogue::Library& library, std::int64_t album_id,
                      const std::vector<model::Track>& tracks, const std::string& release_id) {
    std::vector<std::int64_t> albums = {album_id};
    for (const auto& track : tracks) {
        auto now = library.track(track.id);
        if (!now || !*now || !(*now)->albumId) continue;
        if (std::ranges::find(albums, *(*now)->albumId) == albums.end())
            albums.push_back(*(*now)->albumId);
    }
    for (const auto id : albums)
        (void)library.set_album_release_id(id, release_id);
}

}  // namespace

std::expected<model::TagEditResult, std::string> enrich_album(
    catalogue::Library& library, WebAccess& web, std::int64_t album_id,
    const model::AlbumEnrichRequest& request) {
    const std::string& release_id = request.releaseId;
    // Checked before anything else, because the id becomes part of the request path and of the
    // cover addresses.
    if (!is_mbid(release_id)) return std::unexpected("not a MusicBrainz release id");
    auto detail = library.album(album_id);
    if (!detail) return std::unexpected(detail.error().message);
    if (!*detail) return std::unexpected("album not found");
    const std::vector<model::Track>& tracks = (*detail)->tracks;

    auto release =
        mb_get(web, "release/" + release_id,
               {{"inc", "recordings artist-credits labels release-groups genres media"}});
    if (!release) return std::unexpected(release.error());
    std::optional<std::string> group_id = text_of(at(*release, {"release-group", "id"}));
    // A malformed group id is treated as absent, since it would go into addresses too. The group's
    // genres and the third cover address are then left out.
    if (group_id && !is_mbid(*group_id)) group_id.reset();
    std::vector<std::string> extra;
    const auto* own_genres = array_of(member(*release, "genres"));
    // The group is asked only when the release lists no genres of its own, which saves a request
    // in the other case.
    if ((!own_genres || own_genres->empty()) && group_id) extra = group_genres(web, *group_id);
    const ReleaseInfo info = release_info(*release, extra);
    const std::vector<ReleaseTrack> release_list = release_tracks(*release);

    auto recordings = recognise(library, web, tracks);
    if (!recordings) return std::unexpected(recordings.error());
    // The pairs map a track id to an index into release_list, so that list must keep its order
    // until the edits are built.
    const auto pairs = pair_tracks(tracks, release_list, *recordings);

    CoverOutcome cover;
    if (request.cover) {
        const std::string base = web.urls().coverart;
        // In order of preference: the release's own front at 1200, then at 500, and last the front
        // of its release group, which can show another edition.
        std::vector<std::string> addresses = {
            fmt::format("{}/release/{}/front-1200", base, release_id),
            fmt::format("{}/release/{}/front-500", base, release_id)};
        if (group_id)
            addresses.push_back(fmt::format("{}/release-group/{}/front-1200", base, *group_id));
        cover = fetch_cover(addresses);
    }

    std::vector<std::pair<std::int64_t, model::TagEdit>> edits;
    for (const auto& track : tracks) {
        if (const auto pair = pairs.find(track.id); pair != pairs.end())
            edits.emplace_back(track.id,
                               proposal(track, release_list[pair->second], info, request.fields));
    }
    // The writer is called even when no picture was found, so a missing cover does not hold back
    // the tags.
    auto written = tagwriter::edit_tags_each_missing(
        library, edits, tagwriter::CoverRequest::from(cover.base64, false), request.dryRun,
        request.onlyMissing);
    if (!written) return std::unexpected(written.error().message);
    model::TagEditResult result = std::move(*written);

    if (request.cover && !cover.base64) {
        // Every address failing without an answer says nothing about what the archive holds.
        const std::string note =
            cover.unreachable
                ? fmt::format("the Cover Art Archive is not reachable: {}", *cover.unreachable)
                : "the Cover Art Archive has no front cover for this release";
        // Only rows without a message take the note, so what the tag writer said about a track is
        // not lost.
        for (auto& r : result.results)
            if (!r.message) r.message = note;
    }
    // Unpaired tracks go to the end of the results and not to their place on the album: if track 2
    // of three has no pair, it comes last.
    for (const auto& track : tracks) {
        if (pairs.contains(track.id)) continue;
        result.results.push_back({.trackId = track.id,
                                  .title = track.title,
                                  .status = model::TagStatus::error,
                                  .message = "no matching track on this release; left unchanged",
                                  .changes = {}});
    }
    // This runs after the writer, since only then do the tracks show which albums they ended up
    // in. When no track was paired the id is not stored, so a release that fits nothing is not
    // used later by fetch_album_credits.
    if (!request.dryRun && !pairs.empty()) remember_release(library, album_id, tracks, release_id);
    return result;
}

}  // namespace quillet::enrichment
