/*
 * Turns the artist relationships of a MusicBrainz release into credits grouped by role, for the
 * album and for each track. parse_release_credits drives the work: artist_rels reads the release,
 * its recordings and their linked works, and group_credits merges the flat lists that result.
 * Track credits are also copied into the album list with a track label, so the album groups show
 * on which tracks a name appears. credit_roles serves both as the filter for relationship types
 * and as the sort order of the groups.
 */
#include "server/enrichment/release_credits.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include <fmt/format.h>

namespace quillet::enrichment {

// The index in this list is the sort key, so moving an entry reorders the groups, and removing one
// makes artist_rels drop the credits of that type.
const std::vector<std::string> credit_roles = {
    "composer",       "lyricist",      "writer",       "librettist",
    "arranger",       "orchestrator",  "conductor",    "performing orchestra",
    "chorus master",  "performer",     "vocal",        "instrument",
    "programming",    "producer",      "co-producer",  "executive producer",
    "recording",      "mix",           "engineer",     "audio",
    "sound",          "mastering",     "remixer",      "editor",
    "design",         "art direction", "illustration", "photography",
    "graphic design", "liner notes"};

namespace {

// A role outside the list gets credit_roles.size(), one past the last index. artist_rels uses that
// value to reject a type, and group_credits would sort such a role last.
std::size_t rank_of(const std::string& role) {
    const auto found = std::ranges::find(credit_roles, role);
    return static_cast<std::size_t>(found - credit_roles.begin());
}

}  // namespace

std::vector<RoleCredit> artist_rels(const Json& entity) {
    // These words never reach the detail text. Because group_credits compares details, a "guest"
    // vocal and a plain vocal by the same name become one credit.
    static const std::vector<std::string> left_out = {"co", "solo", "task", "guest", "additional"};
    std::vector<RoleCredit> out;
    const auto* relations = array_of(member(entity, "relations"));
    if (!relations) return out;
    for (const auto& relation : *relations) {
        if (text_of(member(relation, "target-type")) != "artist") continue;
        auto type = text_of(member(relation, "type"));
        auto name = text_of(at(relation, {"artist", "name"}));
        if (!type || !name || rank_of(*type) == credit_roles.size()) continue;
        std::vector<std::string> attributes;
        if (const auto* list = array_of(member(relation, "attributes"))) {
            for (const auto& attribute : *list) {
                auto text = text_of(&attribute);
                if (text && std::ranges::find(left_out, *text) == left_out.end())
                    attributes.push_back(std::move(*text));
            }
        }
        // The credited name is added only when it differs from the artist's own. Attributes
        // "guest" and "lead vocals" with target-credit "Y" on artist "X" give the detail "lead
        // vocals, as Y". This must run before name is moved away below.
        if (auto as = text_of(member(relation, "target-credit"));
            as && !as->empty() && *as != *name)
            attributes.push_back("as " + *as);
        model::CreditName credited{.name = std::move(*name),
                                   .mbid = text_of(at(relation, {"artist", "id"})),
                                   .artistId = std::nullopt,
                                   .detail = std::nullopt,
                                   .tracks = {}};
        if (!attributes.empty()) credited.detail = fmt::format("{}", fmt::join(attributes, ", "));
        out.push_back({std::move(*type), std::move(credited)});
    }
    return out;
}

std::vector<model::CreditGroup> group_credits(std::vector<RoleCredit> credits) {
    // The rank comes first in the key, so walking the map yields the groups in role order. The
    // role text beside it keeps unlisted roles apart, since they all share one rank.
    std::map<std::pair<std::size_t, std::string>, std::vector<model::CreditName>> groups;
    for (auto& credit : credits) {
        auto& names = groups[{rank_of(credit.role), credit.role}];
        // Name and detail together decide what is the same credit; the merged entry keeps the mbid
        // of the first one seen.
        const auto same = std::ranges::find_if(names, [&](const model::CreditName& n) {
            return n.name == credit.name.name && n.detail == credit.name.detail;
        });
        if (same == names.end()) {
            names.push_back(std::move(credit.name));
            continue;
        }
        for (auto& position : credit.name.tracks)
            if (std::ranges::find(same->tracks, position) == same->tracks.end())
                same->tracks.push_back(std::move(position));
    }
    std::vector<model::CreditGroup> out;
    for (auto& [key, names] : groups)
        out.push_back({key.second, std::move(names)});
    return out;
}

ReleaseCredits parse_release_credits(const Json& release, const std::vector<TrackKey>& keys) {
    ReleaseCredits out;
    std::vector<RoleCredit> album = artist_rels(release);
    const auto* media = array_of(member(release, "media"));
    std::size_t track_total = 0;
    if (media) {
        for (std::size_t m = 0; m < media->size(); ++m) {
            const Json& medium = (*media)[m];
            // A medium without a position takes its place in the array, counted from 1.
            const std::int64_t disc =
                integer_of(member(medium, "position")).value_or(static_cast<std::int64_t>(m) + 1);
            const auto* tracks = array_of(member(medium, "tracks"));
            if (!tracks) continue;
            for (const auto& track : *tracks) {
                ++track_total;
                const std::int64_t number = integer_of(member(track, "position")).value_or(0);
                // The disc is part of the label only when there are several media: track 5 of disc
                // 2 is "2-5", while on a single medium it is "5".
                const std::string label =
                    media->size() > 1 ? fmt::format("{}-{}", disc, number) : std::to_string(number);
                const Json* recording = member(track, "recording");
                std::vector<RoleCredit> credits =
                    recording ? artist_rels(*recording) : std::vector<RoleCredit>{};
                // Writing credits such as composer usually sit on the work, one step beyond the
                // recording, so linked works are read too. member passes a null recording through
                // as null, which skips this block.
                if (const auto* relations = array_of(member(recording, "relations"))) {
                    for (const auto& relation : *relations) {
                        if (text_of(member(relation, "target-type")) != "work") continue;
                        if (const Json* work = member(relation, "work")) {
                            auto more = artist_rels(*work);
                            credits.insert(credits.end(), more.begin(), more.end());
                        }
                    }
                }
                // The copies must be made before credits is moved into group_credits below. Only
                // the album copies carry the label; the track's own credits stay without
                // positions.
                for (const auto& credit : credits) {
                    RoleCredit copy = credit;
                    copy.name.tracks = {label};
                    album.push_back(std::move(copy));
                }
                model::TrackCredits entry;
                // Disc and number must both match. A track with no match in the catalogue is still
                // listed, just without a trackId being assigned.
                const auto key = std::ranges::find_if(
                    keys, [&](const TrackKey& k) { return k.disc == disc && k.number == number; });
                if (key != keys.end()) entry.trackId = key->track_id;
                entry.position = label;
                entry.title = text_of(member(track, "title"))
                                  .or_else([&] { return text_of(member(recording, "title")); })
                                  .value_or("");
                entry.credits = group_credits(std::move(credits));
                out.tracks.push_back(std::move(entry));
            }
        }
    }
    out.album = group_credits(std::move(album));
    // A name found on every track loses its positions, so it looks like a credit of the release
    // itself: of 10 tracks, 10 positions are cleared and 9 are kept. A release with one track
    // keeps its label.
    if (track_total > 1) {
        for (auto& group : out.album)
            for (auto& name : group.names)
                if (name.tracks.size() == track_total) name.tracks.clear();
    }
    return out;
}

}  // namespace quillet::enrichment
