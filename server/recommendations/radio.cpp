/*
 * Scores library tracks as a continuation of the seeds, then walks the ranking greedily under the
 * artist and album limits. Seeds become weighted album entries, each track's album is compared
 * with them, and the track's own history adjusts the result. Entries and candidates point into the
 * model and the statistics, so both must stay unchanged during a call.
 */
#include "server/recommendations/radio.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "server/recommendations/jitter.hpp"
#include "server/recommendations/model_and_stats.hpp"
#include "server/recommendations/similarity.hpp"

namespace quillet::recommendations {

namespace {

struct SeedEntry {
    const Feat* feat;
    double weight;
    std::string_view artist;
};

struct Candidate {
    double score;
    const TrackStat* stat;
};

// Binary search: `stats` must be sorted by ascending id, or existing tracks may be missed. Returns
// null for an unknown id.
const TrackStat* find_stat(const std::vector<TrackStat>& stats, std::int64_t id) {
    auto found = std::ranges::lower_bound(stats, id, {}, &TrackStat::id);
    return found != stats.end() && found->id == id ? &*found : nullptr;
}

}  // namespace

std::vector<std::int64_t> radio_picks(const Model& model, const std::vector<TrackStat>& stats,
                                      std::span<const std::int64_t> seeds,
                                      const std::set<std::int64_t>& exclude, std::size_t count,
                                      std::int64_t now) {
    std::vector<SeedEntry> entries;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        const TrackStat* s = find_stat(stats, seeds[i]);
        if (!s || !s->album_id) continue;
        const Feat* f = model.find(*s->album_id);
        if (!f) continue;
        // The weight falls with the position in `seeds`: 1.0, 0.625, about 0.455. A skipped seed
        // still uses up its position.
        entries.push_back({f, 1.0 / (1.0 + 0.6 * static_cast<double>(i)), s->artist});
    }
    if (entries.empty() || count == 0) return {};
    const std::int64_t first_album = entries.front().feat->id;
    // The jitter seed changes every 600 seconds, so calls within one such slot rank with the same
    // factors.
    const std::int64_t slot = now / 600;

    std::unordered_map<std::int64_t, double> album_scores;
    std::vector<Candidate> candidates;
    for (const TrackStat& s : stats) {
        if (exclude.contains(s.id) || s.duration_ms < 60000) continue;
        if (!s.album_id) continue;
        const Feat* album = model.find(*s.album_id);
        if (!album) continue;
        // Tracks of one album share its score, so the comparison with the seeds runs once per
        // album.
        auto cached = album_scores.find(album->id);
        if (cached == album_scores.end()) {
            double best = 0;
            for (const SeedEntry& e : entries) {
                const double term = e.feat->id == album->id
                                        ? e.weight * 2.2
                                        : e.weight * similarity_score(model, *e.feat, *album);
                if (term > best) best = term;  // a NaN term is ignored
            }
            cached = album_scores.emplace(album->id, best).first;
        }
        double a = cached->second;
        const bool seed_artist =
            std::ranges::any_of(entries, [&](const SeedEntry& e) { return e.artist == s.artist; });
        if (seed_artist) {
            // A seed artist's track passes even on a weak album: a score of 0.75 becomes 1.35,
            // while another artist's track is dropped.
            a += 0.6;
        } else if (a < 1.0) {
            continue;
        }
        // Plays stop counting at 4, skips have no cap: an album score of 2.0 with two skips and
        // nothing else gives 0.4, below the bar of 0.8.
        double v =
            a + ((-0.8 * s.skips) + (std::min(s.plays, 4.0) * 0.25 + (s.favorite ? 1.2 : 0.0)));
        if (s.plays == 0 && s.skips == 0) v = 0.15 + v;
        if (s.last_played && now - *s.last_played < 172800) v = v * 0.25;
        if (album->id == first_album) v = v * 0.6;
        // Negated so that a NaN score is dropped too. The bar applies before the jitter, which
        // therefore changes only the order.
        if (!(v > 0.8)) continue;
        candidates.push_back({v * jitter(s.id, slot), &s});
    }
    std::ranges::sort(candidates, [](const Candidate& x, const Candidate& y) {
        if (!ranks_equal(x.score, y.score)) return ranks_above(x.score, y.score);
        return x.stat->id < y.stat->id;
    });

    std::vector<std::int64_t> picked;
    std::unordered_map<std::string_view, int> by_artist;
    std::unordered_map<std::int64_t, int> by_album;
    std::string_view last_artist = entries.front().artist;
    for (const Candidate& c : candidates) {
        if (picked.size() >= count) break;
        const TrackStat& s = *c.stat;
        // A track passed over here is not tried again later, so fewer than `count` picks may come
        // back although candidates remain.
        if (s.artist == last_artist) continue;
        int& artist_count = by_artist[s.artist];
        if (artist_count >= 2) continue;
        int& album_count = by_album[s.album_id.value_or(0)];
        if (album_count >= 2) continue;
        // Counted only once both limits have passed, so a rejected track uses up neither
        // allowance.
        ++artist_count;
        ++album_count;
        last_artist = s.artist;
        picked.push_back(s.id);
    }
    return picked;
}

catalogue::Result<std::vector<std::int64_t>> radio_tracks(catalogue::Library& library,
                                                          std::span<const std::int64_t> seeds,
                                                          const std::set<std::int64_t>& exclude,
                                                          std::size_t count, std::int64_t now) {
    auto built = build_model_and_stats(library, now);
    if (!built) return std::unexpected(built.error());
    return radio_picks(built->albums, built->stats.records(), seeds, exclude, count, now);
}

}  // namespace quillet::recommendations
