/*
 * Returns an album's cached credits while they are recent enough, and otherwise settles its
 * release id, fetches that release from MusicBrainz, matches the credits to the album's tracks,
 * links the names to catalogue artists and stores the result. A step that reports an error ends
 * the call with its sentence. A newly matched release id is stored before the fetch, so it is kept
 * even when a later step fails, while the credits are stored only once they are complete.
 */
#include "server/enrichment/album_credits.hpp"

#include <cmath>

#include <fmt/format.h>

#include "server/enrichment/album_matching.hpp"
#include "server/enrichment/musicbrainz.hpp"
#include "server/enrichment/outside_ids.hpp"
#include "server/enrichment/release_credits.hpp"

namespace quillet::enrichment {

namespace {

// The lowest score at which a match is taken without the user choosing it; exactly 0.9 is enough.
constexpr double sure_match = 0.9;

// Gathers the names of all groups into one flat list, so that one link_artists call covers them,
// and then hands out the ids by walking the groups in the same order. This needs one id per name,
// in list order: if the first group has 2 names, the second group starts at ids[2]. The list holds
// views of the MusicBrainz ids, so the groups must not change before the call returns.
void link(catalogue::Library& library, std::vector<model::CreditGroup>& groups) {
    std::vector<catalogue::CreditedName> names;
    for (const auto& group : groups)
        for (const auto& name : group.names)
            names.push_back({name.name, name.mbid ? std::optional<std::string_view>(*name.mbid)
                                                  : std::nullopt});
    const auto ids = library.link_artists(names);
    std::size_t i = 0;
    for (auto& group : groups)
        for (auto& name : group.names)
            name.artistId = ids[i++];
}

// The release id stored on the album, or the best match when it is sure enough (then stored).
std::expected<std::string, std::string> release_of(catalogue::Library& library, WebAccess& web,
                                                   std::int64_t album_id) {
    auto stored = library.album_release_id(album_id);
    if (!stored) return std::unexpected(stored.error().message);
    // The id may come from a file's tags: only a well-formed one goes into a request.
    if (*stored && is_mbid(**stored)) return **stored;
    // Reached when no id is stored or the stored one is malformed; a sure match then replaces it.
    auto matched = match_album(library, web, album_id);
    if (!matched) return std::unexpected(matched.error());
    const auto& candidates = matched->candidates;
    if (candidates.empty()) {
        // A search that could not ask MusicBrainz found nothing for that reason: say so, rather
        // than that the album is unknown there.
        for (const auto& note : matched->notes) {
            if (note.starts_with("MusicBrainz ")) return std::unexpected(note);
        }
    }
    if (candidates.empty() || !is_mbid(candidates.front().id))
        return std::unexpected("no MusicBrainz release found for this album");
    // The front candidate is taken as the best, which counts on match_album putting the highest
    // score first.
    const auto& best = candidates.front();
    if (best.score < sure_match) {
        return std::unexpected(fmt::format(
            "no sure MusicBrainz match (best {}%); use Find Album Info to pick the release first",
            static_cast<long long>(std::round(best.score * 100))));
    }
    if (auto set = library.set_album_release_id(album_id, best.id); !set)
        return std::unexpected(set.error().message);
    return best.id;
}

}  // namespace

std::expected<model::AlbumCredits, std::string> fetch_album_credits(catalogue::Library& library,
                                                                    WebAccess& web,
                                                                    std::int64_t album_id,
                                                                    bool refresh) {
    if (!refresh) {
        auto text = library.album_credits_text(album_id);
        if (!text) return std::unexpected(text.error().message);
        if (*text) {
            // A stored record that cannot be read ends the call with an error. Calling with
            // refresh skips this branch and goes on to fetch.
            auto cached = model::AlbumCredits::deserialize(**text);
            if (!cached) return std::unexpected(cached.error().to_string());
            // The limit is exclusive: a record 7,775,999 seconds old is still used, one of
            // 7,776,000 is fetched again.
            if (web.clock().unix_seconds() - cached->fetchedAt < cache_lifetime_seconds)
                return std::move(*cached);
        }
    }
    auto detail = library.album(album_id);
    if (!detail) return std::unexpected(detail.error().message);
    if (!*detail) return std::unexpected("album not found");
    auto release_id = release_of(library, web, album_id);
    if (!release_id) return std::unexpected(release_id.error());

    auto release = mb_get(web, "release/" + *release_id,
                          {{"inc",
                            "artist-credits recordings recording-level-rels work-rels "
                            "work-level-rels artist-rels"}});
    if (!release) return std::unexpected(release.error());
    std::vector<TrackKey> keys;
    // A track without a disc number counts as disc 1, so a file tagged only with track 5 is keyed
    // as disc 1, track 5. A missing track number becomes 0.
    for (const auto& track : (*detail)->tracks)
        keys.push_back({track.discNo.value_or(1), track.trackNo.value_or(0), track.id});
    auto parsed = parse_release_credits(*release, keys);
    // Linking has to come before the record is built and serialized, since a cache hit returns the
    // stored record without linking again.
    link(library, parsed.album);
    for (auto& track : parsed.tracks)
        link(library, track.credits);

    model::AlbumCredits credits{
        .albumId = album_id,
        .releaseId = *release_id,
        .releaseUrl = fmt::format("{}/release/{}", musicbrainz_site, *release_id),
        .album = std::move(parsed.album),
        .tracks = std::move(parsed.tracks),
        .fetchedAt = web.clock().unix_seconds(),
    };
    if (auto stored = library.store_album_credits(album_id, credits.releaseId, credits.fetchedAt,
                                                  credits.serialize());
        !stored) {
        return std::unexpected(stored.error().message);
    }
    return credits;
}

}  // namespace quillet::enrichment
