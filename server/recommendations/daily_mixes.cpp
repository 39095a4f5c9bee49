/*
 * Builds genre playlists in one pass over the ranked genres. For a genre, the tracks long enough
 * and not skipped are split into loved and fresh, scored with the day's jitter, sorted and
 * interleaved by pick_tracks; the picks are then loaded from the library and turned into a mix.
 * The set `used` is carried from genre to genre, so higher-ranked genres choose first and later
 * ones work around their tracks. A genre with too few tracks is passed over, while a failed lookup
 * ends the whole build with its error.
 */
#include "server/recommendations/daily_mixes.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "model/feed_texts.hpp"
#include "server/catalogue/recommendation_rows.hpp"
#include "server/recommendations/jitter.hpp"
#include "server/recommendations/mix_artwork.hpp"
#include "server/recommendations/recommendation_sections.hpp"
#include "server/recommendations/similarity.hpp"

namespace quillet::recommendations {

namespace {

constexpr std::size_t max_mixes = 6;
constexpr std::size_t min_eligible = 12;
constexpr std::size_t min_picks = 10;
constexpr std::size_t max_picks = 30;
constexpr int max_draws = 2000;

struct Scored {
    double score;
    const TrackStat* stat;
};

void sort_scored(std::vector<Scored>& list) {
    std::ranges::stable_sort(
        list, [](const Scored& x, const Scored& y) { return ranks_above(x.score, y.score); });
}

// With no genre weights in the model, a genre weighs as many points as it has tracks; a track of
// two genres counts for both.
std::vector<std::pair<std::int64_t, double>> genre_ranking(const Model& albums,
                                                           const std::vector<TrackStat>& stats) {
    if (!albums.genre_weights.empty()) return by_weight(albums.genre_weights);
    std::unordered_map<std::int64_t, double> counts;
    for (const TrackStat& s : stats) {
        for (std::int64_t g : s.genres)
            counts[g] += 1.0;
    }
    return by_weight(counts);
}

// Two loved then three fresh tracks, over and over, while both last; an artist never twice in a
// row and at most four times.
std::vector<const TrackStat*> pick_tracks(const std::vector<Scored>& loved,
                                          const std::vector<Scored>& fresh,
                                          const std::unordered_set<std::int64_t>& used) {
    std::vector<const TrackStat*> picked;
    std::unordered_map<std::string_view, int> per_artist;
    std::size_t next_loved = 0;
    std::size_t next_fresh = 0;
    int draws = 0;
    while (picked.size() < max_picks) {
        // The slot's kind comes from the number picked, not drawn: 0 and 1 of each five are loved,
        // 2 to 4 fresh. A rejected candidate leaves the slot open and the same list is tried again
        // while it lasts. Once one list is used up, the other fills the slots that are left.
        const std::size_t m = picked.size() % 5;
        const TrackStat* candidate = nullptr;
        if (next_loved < loved.size()) {
            if (draws >= max_draws) break;
            ++draws;
            if (m >= 2 && next_fresh < fresh.size()) {
                candidate = fresh[next_fresh++].stat;
            } else {
                candidate = loved[next_loved++].stat;
            }
        } else {
            if (next_fresh >= fresh.size() || draws >= max_draws) break;
            ++draws;
            candidate = fresh[next_fresh++].stat;
        }
        // The cursor has already moved on, so a candidate turned down here or below is not offered
        // again in this mix, even if only its neighbour was in the way.
        if (used.contains(candidate->id)) continue;
        int& count = per_artist[candidate->artist];
        if (count >= 4) continue;
        if (!picked.empty() && picked.back()->artist == candidate->artist) continue;
        ++count;
        picked.push_back(candidate);
    }
    return picked;
}

}  // namespace

catalogue::Result<std::vector<quillet::model::Mix>> daily_mixes(catalogue::Library& library,
                                                                const Model& albums,
                                                                const std::vector<TrackStat>& stats,
                                                                std::int64_t day, bool english) {
    auto names = catalogue::genre_names(library);
    if (!names) return std::unexpected(names.error());
    const auto language = language_of(english);
    std::unordered_set<std::int64_t> used;
    std::vector<quillet::model::Mix> mixes;
    for (const auto& [genre, weight] : genre_ranking(albums, stats)) {
        if (mixes.size() >= max_mixes) break;
        std::vector<const TrackStat*> eligible;
        for (const TrackStat& s : stats) {
            if (s.duration_ms >= 60000 && s.skips < 1 &&
                std::ranges::find(s.genres, genre) != s.genres.end())
                eligible.push_back(&s);
        }
        // Tracks taken by earlier mixes still count here, which is why the number picked is
        // checked again below.
        if (eligible.size() < min_eligible) continue;
        std::vector<Scored> loved;
        std::vector<Scored> fresh;
        for (const TrackStat* s : eligible) {
            if (s->favorite || s->plays > 0) {
                // A favorite gets two extra plays, so one never played weighs 2 before jitter and
                // not 0.
                loved.push_back({(s->favorite ? s->plays + 2 : s->plays) * jitter(s->id, day), s});
            }
            if (!s->favorite && s->plays == 0) {
                // A track without an album, or whose album the model lacks, scores 0 whatever its
                // jitter and keeps its place among its equals.
                const Feat* album = s->album_id ? albums.find(*s->album_id) : nullptr;
                const double a = album ? affinity(albums, *album) : 0.0;
                fresh.push_back({a * jitter(s->id, day + 7), s});
            }
        }
        sort_scored(loved);
        sort_scored(fresh);
        const auto picked = pick_tracks(loved, fresh, used);
        // Left before `used` is filled, so an abandoned genre holds no tracks back from later
        // ones.
        if (picked.size() < min_picks) continue;
        std::vector<std::int64_t> ids;
        for (const TrackStat* s : picked) {
            ids.push_back(s->id);
            used.insert(s->id);
        }
        auto tracks = library.tracks_by_ids(ids);
        if (!tracks) return std::unexpected(tracks.error());
        std::vector<std::string> artists;
        for (const auto& track : *tracks) {
            if (artists.size() == 3) break;
            if (!track.artist.empty() && std::ranges::find(artists, track.artist) == artists.end())
                artists.push_back(track.artist);
        }
        auto name = names->find(genre);
        quillet::model::Mix mix;
        mix.id = fmt::format("mix-{}", genre);
        // Numbered by mixes kept, so a genre passed over leaves no gap.
        mix.title = quillet::model::daily_mix_title(mixes.size() + 1);
        mix.subtitle = quillet::model::daily_mix_subtitle(
            language, name == names->end() ? std::string_view() : std::string_view(name->second),
            artists);
        // The artwork reads the tracks, so it has to come before they are moved.
        mix.artwork = mix_artwork(*tracks);
        mix.tracks = std::move(*tracks);
        mixes.push_back(std::move(mix));
    }
    return mixes;
}

}  // namespace quillet::recommendations
