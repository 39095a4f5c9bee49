/*
 * Pairs album tracks with release tracks greedily, in passes from the strongest evidence to the
 * weakest. Each pass walks the album tracks in the order given, skips those already paired, and
 * considers just the release tracks that are still free, so an early pairing is never undone
 * later. The pairs and the set of taken indexes are the state the passes share. The last resort,
 * pairing by order, places either the whole album or nothing.
 */
#include "server/enrichment/track_pairing.hpp"

#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "server/enrichment/text_rules.hpp"

namespace quillet::enrichment {

namespace {

constexpr std::int64_t length_slack_ms = 30'000;

// Whether two lengths lie within the slack, without the overflow of a plain difference (the
// release's length comes from MusicBrainz and may be any 64-bit number).
bool lengths_close(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    // An overflow means the true distance is far beyond the slack, so "not close" is the right
    // answer.
    if (__builtin_sub_overflow(a, b, &difference)) return false;
    return difference >= -length_slack_ms && difference <= length_slack_ms;
}

// A release track without a length fits any track: unknown lengths must not block a pairing.
bool length_fits(const ReleaseTrack& r, const model::Track& t) {
    return !r.length_ms || lengths_close(*r.length_ms, t.durationMs);
}

// A missing number sorts before every present one.
int compare_optional(const std::optional<std::int64_t>& a, const std::optional<std::int64_t>& b) {
    if (a.has_value() != b.has_value()) return a.has_value() ? 1 : -1;
    if (!a) return 0;
    return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

}  // namespace

std::unordered_map<std::int64_t, std::size_t> pair_tracks(
    const std::vector<model::Track>& tracks, const std::vector<ReleaseTrack>& release_tracks,
    const std::unordered_map<std::int64_t, std::string>& recordings) {
    std::unordered_map<std::int64_t, std::size_t> pairs;
    std::unordered_set<std::size_t> taken;
    // Both containers must change together; an index left out of `taken` could be given to a
    // second track.
    const auto take = [&](std::int64_t id, std::size_t index) {
        pairs.emplace(id, index);
        taken.insert(index);
    };
    const auto open = [&](const model::Track& t) { return !pairs.contains(t.id); };

    for (const auto& t : tracks) {
        const auto recording = recordings.find(t.id);
        if (!open(t) || recording == recordings.end()) continue;
        for (std::size_t i = 0; i < release_tracks.size(); ++i) {
            // Neither position nor length is asked here. When a recording occurs twice on the
            // release, the next track with it gets the second occurrence.
            if (!taken.contains(i) && release_tracks[i].recording_id == recording->second) {
                take(t.id, i);
                break;
            }
        }
    }

    // When no release track has a disc above 1, the disc is ignored: a track tagged disc 2, number
    // 3 can still take position 3.
    const bool single_disc =
        std::ranges::all_of(release_tracks, [](const ReleaseTrack& r) { return r.disc < 2; });
    for (const auto& t : tracks) {
        if (!open(t) || !t.trackNo) continue;
        const std::int64_t disc = t.discNo.value_or(1);
        for (std::size_t i = 0; i < release_tracks.size(); ++i) {
            const auto& r = release_tracks[i];
            if (taken.contains(i) || r.position != *t.trackNo) continue;
            if (!single_disc && r.disc != disc) continue;
            if (!length_fits(r, t)) continue;
            take(t.id, i);
            break;
        }
    }

    for (const auto& t : tracks) {
        if (!open(t)) continue;
        std::optional<std::size_t> best;
        double best_value = -1;
        for (std::size_t i = 0; i < release_tracks.size(); ++i) {
            if (taken.contains(i) || !length_fits(release_tracks[i], t)) continue;
            const double value = similarity(t.title, release_tracks[i].title);
            if (value >= best_value) {
                best = i;
                best_value = value;
            }
        }
        if (best && best_value >= 0.6) take(t.id, *best);
    }

    if (!pairs.empty() || tracks.size() != release_tracks.size()) return pairs;
    std::vector<std::size_t> order(tracks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indexes, so `tracks` keeps its order; full ties stay in album order.
    std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
        const auto& x = tracks[a];
        const auto& y = tracks[b];
        if (int c = compare_optional(x.discNo, y.discNo); c != 0) return c < 0;
        if (int c = compare_optional(x.trackNo, y.trackNo); c != 0) return c < 0;
        return x.fileName < y.fileName;
    });
    // All lengths are checked before anything is paired, because one misfit makes the whole order
    // doubtful.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto& r = release_tracks[i];
        if (!length_fits(r, tracks[order[i]])) return {};
    }
    for (std::size_t i = 0; i < order.size(); ++i)
        pairs.emplace(tracks[order[i]].id, i);
    return pairs;
}

}  // namespace quillet::enrichment
