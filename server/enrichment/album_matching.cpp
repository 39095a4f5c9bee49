/*
 * Works out candidate releases for one album in steps that share one Matching record: votes from
 * fingerprinted tracks, lookups of the most-voted releases, a text search that adds what the votes
 * missed, then scoring and cutting. The order matters: the lookups read the votes, the search
 * skips ids already looked up, and scoring divides by the fingerprint count left by the first
 * step. A web failure ends the step it occurs in with a note, and the later steps still run on
 * what was gathered.
 */
#include "server/enrichment/album_matching.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "core/text/unicode.hpp"
#include "server/enrichment/acoustid.hpp"
#include "server/enrichment/fingerprint.hpp"
#include "server/enrichment/musicbrainz.hpp"
#include "server/enrichment/outside_ids.hpp"
#include "server/enrichment/release_reading.hpp"
#include "server/enrichment/text_rules.hpp"

namespace quillet::enrichment {

namespace {

// Tied to the 0.125 step in collect_votes, which is one eighth: raising this alone to 10 would let
// the index run past the last track.
constexpr std::size_t max_sampled = 8;
constexpr std::size_t max_voted_lookups = 5;
constexpr std::size_t max_candidates = 8;

struct Matching {
    model::AlbumMatchResult result;
    // Release id to the tracks that voted for it. A set, so a release listed twice for one track
    // still counts as one vote.
    std::map<std::string, std::set<std::int64_t>> votes;
    std::map<std::string, double> search_scores;
};

// Sampled tracks vote for the releases of their recognised recordings. A database error fails
// the whole call.
std::expected<void, std::string> collect_votes(catalogue::Library& library, WebAccess& web,
                                               const std::vector<model::Track>& tracks,
                                               Matching& m) {
    const auto key = library.acoustid_key();
    if (!key) {
        m.result.notes.emplace_back(
            "No AcoustID key: searched by name only. Add a free key in Settings to recognize "
            "tracks by their sound.");
        return {};
    }
    const std::size_t n = tracks.size();
    // Spreads the samples over the album: 20 tracks give a step of 2.5 and the indexes 0, 2, 5, 7,
    // 10, 12, 15 and 17. Up to 8 tracks the step is 1 and each track is taken once.
    const double step = std::max(static_cast<double>(n) * 0.125, 1.0);
    for (std::size_t i = 0; i < std::min(n, max_sampled); ++i) {
        const auto& track = tracks[static_cast<std::size_t>(static_cast<double>(i) * step)];
        auto file = library.track_file(track.id);
        if (!file) return std::unexpected(file.error().message);
        // A track without a file or a usable fingerprint is skipped uncounted, so it does not
        // lower the share that score() computes.
        if (!*file) continue;
        auto print = fingerprint((*file)->path);
        if (!print) continue;
        auto found = acoustid_lookup(web, *key, print->duration, print->text);
        // Counted before the outcome is looked at: an unrecognised track must stay in the divisor
        // of that share.
        ++m.result.fingerprinted;
        if (!found) {
            m.result.notes.push_back(found.error());
            // One failed lookup ends the sampling, but the votes gathered so far still count.
            break;
        }
        if (!*found) continue;
        for (const auto& release : (*found)->release_ids) {
            // fetch_voted puts the id into a request path, so only a well-formed one may get a
            // vote.
            if (is_mbid(release)) m.votes[release].insert(track.id);
        }
        ++m.result.recognized;
    }
    // Left out when a lookup failed, since that note already explains the missing votes.
    if (m.result.fingerprinted > 0 && m.result.recognized == 0 && m.result.notes.empty()) {
        m.result.notes.emplace_back(
            "AcoustID did not recognize these recordings; showing name matches.");
    }
    return {};
}

void fetch_voted(WebAccess& web, Matching& m) {
    std::vector<std::pair<std::string, std::int64_t>> ranked;
    for (const auto& [id, voters] : m.votes)
        ranked.emplace_back(id, static_cast<std::int64_t>(voters.size()));
    // Ties go to the smaller id, so equal votes lead to the same cut each time.
    std::ranges::stable_sort(ranked, [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (ranked.size() > max_voted_lookups) ranked.resize(max_voted_lookups);
    for (const auto& [id, count] : ranked) {
        auto release = mb_get(web, "release/" + id, {{"inc", "artist-credits labels media"}});
        if (!release) {
            m.result.notes.push_back(release.error());
            return;
        }
        auto candidate = candidate_from_release(*release, "fingerprint", web.urls().coverart);
        // The number of voting tracks, which score() divides by the number fingerprinted.
        candidate.recognizedTracks = count;
        m.result.candidates.push_back(std::move(candidate));
    }
}

void search_by_name(WebAccess& web, const std::string& title, const std::string& artist,
                    Matching& m) {
    if (text::trim(title).empty()) return;
    const std::string t = lucene(title);
    std::vector<std::string> queries;
    if (!text::trim(artist).empty())
        queries.push_back(fmt::format("release:({}) AND artist:({})", t, lucene(artist)));
    // The title alone is asked for as well, so a release credited to a differently written artist
    // can still turn up.
    queries.push_back(fmt::format("release:({})", t));
    for (const auto& query : queries) {
        auto answer = mb_get(web, "release", {{"query", query}, {"limit", "8"}});
        if (!answer) {
            m.result.notes.push_back(answer.error());
            return;
        }
        const auto* releases = array_of(member(*answer, "releases"));
        if (!releases) continue;
        for (const auto& entry : *releases) {
            auto candidate = candidate_from_release(entry, "search", web.urls().coverart);
            // Has to come before the move below, which empties the candidate. The first score seen
            // for an id stays, so the narrower query wins.
            m.search_scores.try_emplace(candidate.id,
                                        number_of(member(entry, "score")).value_or(0.0));
            // A release already found by votes keeps its entry, and with it the recognised track
            // count.
            const bool known = std::ranges::any_of(
                m.result.candidates, [&](const auto& c) { return c.id == candidate.id; });
            if (!known) m.result.candidates.push_back(std::move(candidate));
        }
    }
}

void score(Matching& m, const std::string& title, const std::string& artist, std::size_t n) {
    const double count = static_cast<double>(n);
    for (auto& c : m.result.candidates) {
        // An album of 10 tracks against a release of 12 gives 1 - 2/10 = 0.8; a difference of 10
        // or more gives 0. The count must not be zero, which match_album ensures.
        const double tc =
            std::max(0.0, 1.0 - std::abs(static_cast<double>(c.trackCount) - count) / count);
        const double ts = similarity(title, c.title);
        const double as = similarity(artist, c.artist);
        if (m.result.fingerprinted > 0 && c.recognizedTracks > 0) {
            const double share = static_cast<double>(c.recognizedTracks) /
                                 static_cast<double>(m.result.fingerprinted);
            // The weights add up to 1. With both similarities and the track count at 1 and 6 of 8
            // samples recognised: 0.1 + 0.15 + 0.2 + 0.55 * 0.75 = 0.8625.
            c.score = 0.1 * as + (0.15 * ts + (0.2 * tc + 0.55 * share));
        } else {
            const auto found = m.search_scores.find(c.id);
            // Without votes the search score takes the remaining quarter: 80 adds 0.2.
            const double s = found == m.search_scores.end() ? 0.0 : 0.25 * (found->second / 100);
            c.score = 0.2 * as + (0.3 * ts + (0.25 * tc + s));
        }
    }
    std::ranges::stable_sort(m.result.candidates, [](const auto& a, const auto& b) {
        // A total order even for NaN, as the sort requires. Equal scores keep their order, voted
        // candidates before searched ones.
        return std::strong_order(a.score, b.score) > 0;
    });
    if (m.result.candidates.size() > max_candidates) m.result.candidates.resize(max_candidates);
}

}  // namespace

std::expected<model::AlbumMatchResult, std::string> match_album(catalogue::Library& library,
                                                                WebAccess& web,
                                                                std::int64_t album_id) {
    auto detail = library.album(album_id);
    if (!detail) return std::unexpected(detail.error().message);
    if (!*detail) return std::unexpected("album not found");
    std::vector<model::Track> tracks;
    for (const auto& track : (*detail)->tracks)
        if (track.available) tracks.push_back(track);
    if (tracks.empty()) return std::unexpected("none of this album's files are available");
    const std::string& title = (*detail)->album.title;
    const std::string artist = (*detail)->album.artist ? (*detail)->album.artist->name : "";

    Matching m;
    m.result.albumId = album_id;
    if (auto voted = collect_votes(library, web, tracks, m); !voted)
        return std::unexpected(voted.error());
    fetch_voted(web, m);
    search_by_name(web, title, artist, m);
    score(m, title, artist, tracks.size());
    auto& notes = m.result.notes;
    // Only neighbours are compared, which suffices when the lookups and the search fail one after
    // the other with the same text.
    notes.erase(std::unique(notes.begin(), notes.end()), notes.end());
    return std::move(m.result);
}

}  // namespace quillet::enrichment
