/*
 * Builds the Model from catalogue rows. The albums come first and are indexed, because the later
 * rows find their Feat through that index; genres, credits, play counts, favourites and recent
 * plays are then added, and rarity and the listener's weights are derived at the end from the
 * finished feats. Rows of an album without a Feat are skipped, except that its plays still count
 * in listening runs. The two build functions differ in the rows they read and share
 * model_from_rows.
 */
#include "server/recommendations/album_model.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "core/text/unicode.hpp"
#include "model/credits.hpp"
#include "server/recommendations/jitter.hpp"

namespace quillet::recommendations {

namespace {

// In seconds; a gap of exactly this length still continues the run.
constexpr std::int64_t listening_run_gap = 2700;
// Bounds the pairs, which grow with the square of the run: 30 albums already give 30 × 29 / 2 =
// 435.
constexpr std::size_t max_run_albums = 30;

// Matched exactly, case included, so "Producer" is not "producer".
constexpr std::array<std::string_view, 14> credited_roles = {"mix",         "vocal",
                                                             "writer",      "composer",
                                                             "lyricist",    "arranger",
                                                             "producer",    "engineer",
                                                             "conductor",   "performer",
                                                             "recording",   "instrument",
                                                             "co-producer", "performing orchestra"};

bool is_credited_role(std::string_view role) {
    return std::ranges::find(credited_roles, role) != credited_roles.end();
}

// Data that cannot be parsed adds no keys and does not fail the model. An MBID is kept as it
// stands, while names are lower-cased so that spellings differing only in case meet. The same
// person with an MBID on one album and only a name on another yields two different keys.
void add_credit_keys(std::unordered_set<std::string>& keys, std::string_view data) {
    auto credits = model::AlbumCredits::deserialize(data);
    if (!credits) return;
    for (const auto& group : credits->album) {
        if (!is_credited_role(group.role)) continue;
        for (const auto& name : group.names) {
            keys.insert(name.mbid ? *name.mbid : text::to_lower(name.name));
        }
    }
}

// Consecutive completed plays no more than 2700 s apart form one listening run; every two albums
// of a run of 2 to 30 albums were played together.
class ListeningRuns {
  public:
    ListeningRuns(Model& model, std::int64_t now) : model_(model), now_(now) {}

    // Plays must come newest first: the gap is the previous time minus this one, and in the
    // opposite order it would be negative and never end a run.
    void add(const catalogue::ModelRows::RecentPlay& play) {
        if (previous_ && *previous_ - play.played_at > listening_run_gap) close();
        // Moved by every play, completed or not. With completed plays at 0 and -4000 and a skip at
        // -2000, both gaps are 2000 and the run holds.
        previous_ = play.played_at;
        if (play.completion >= 0.5) {
            // The first counted play is the newest, and its time sets the weight of the whole run.
            if (albums_.empty()) run_time_ = play.played_at;
            albums_.push_back(play.album_id);
        }
    }

    // Sorting puts the smaller id first, as the keys of `pairs` require, and with unique makes
    // each pair count once per run however often its albums were played. Runs sharing a pair add
    // up. Must also be called after the last play.
    void close() {
        std::ranges::sort(albums_);
        albums_.erase(std::unique(albums_.begin(), albums_.end()), albums_.end());
        if (albums_.size() >= 2 && albums_.size() <= max_run_albums) {
            const double e = decay(now_, run_time_);
            for (std::size_t i = 0; i < albums_.size(); ++i) {
                for (std::size_t j = i + 1; j < albums_.size(); ++j)
                    model_.pairs[{albums_[i], albums_[j]}] += e;
            }
        }
        albums_.clear();
    }

  private:
    Model& model_;
    std::int64_t now_;
    std::optional<std::int64_t> previous_;
    std::vector<std::int64_t> albums_;
    std::int64_t run_time_ = 0;
};

// Needs the final engagement of every feat, since each album votes with it.
void add_listener_weights(Model& model) {
    std::unordered_map<std::int64_t, double> artists;
    std::unordered_map<std::int64_t, double> genres;
    std::unordered_map<std::string, double> labels;
    std::unordered_map<std::string, double> credits;
    double year_sum = 0;
    double year_weight = 0;
    for (const Feat& f : model.feats) {
        const double s = f.engagement;
        // Written as a negation so that NaN is skipped along with zero and negative engagement.
        if (!(s > 0)) continue;
        if (f.artist) artists[*f.artist] += s;
        // Split evenly, so an album with many genres has no more say than one with a single genre:
        // engagement 2 over two genres gives 1 to each. Credit keys below get the full amount
        // each.
        for (std::int64_t g : f.genres)
            genres[g] += s / static_cast<double>(f.genres.size());
        if (f.label) labels[*f.label] += s;
        for (const auto& key : f.credit_keys)
            credits[key] += s;
        if (f.year) {
            year_sum += static_cast<double>(*f.year) * s;
            year_weight += s;
        }
    }
    // Without a liked album that has a year, the era stays unset.
    if (year_weight > 0) model.era = year_sum / year_weight;
    model.artist_weights = normalized(artists);
    model.genre_weights = normalized(genres);
    model.label_weights = normalized(labels);
    model.credit_weights = normalized(credits);
}

}  // namespace

template <class Key>
std::unordered_map<Key, double> normalized(const std::unordered_map<Key, double>& map) {
    double m = 0;
    for (const auto& [key, value] : map) {
        if (value > m) m = value;  // false for NaN
    }
    std::unordered_map<Key, double> out;
    // Also keeps the division below from dividing by zero.
    if (m <= 0) return out;
    for (const auto& [key, value] : map) {
        if (value > 0) out.emplace(key, value / m);
    }
    return out;
}

// The template is defined in this source file, so other files can link only against the key types
// instantiated here; a new key type needs its own line.
template std::unordered_map<std::int64_t, double> normalized(
    const std::unordered_map<std::int64_t, double>&);
template std::unordered_map<std::string, double> normalized(
    const std::unordered_map<std::string, double>&);

// The index holds positions in `feats`, so it must be rebuilt after any insertion, removal or
// reordering.
void Model::index_feats() {
    std::ranges::sort(feats, {}, &Feat::id);
    index = catalogue::IdPositions::of(feats, [](const Feat& f) { return f.id; });
}

Model model_from_rows(const catalogue::ModelRows& rows, std::int64_t now) {
    Model model;
    model.feats.reserve(rows.albums.size());
    for (const auto& album : rows.albums) {
        model.feats.push_back(Feat{.id = album.id,
                                   .artist = album.artist,
                                   .label = album.label,
                                   .year = album.year,
                                   .added_at = album.added_at,
                                   .track_count = album.track_count});
    }
    model.index_feats();

    for (const auto& row : rows.genres) {
        // Not checked for repeats: "each once" in Feat relies on the rows, and a repeated row
        // would also count twice in the rarity.
        if (Feat* f = model.find(row.album_id)) f->genres.push_back(row.genre_id);
    }
    for (const auto& row : rows.credits) {
        if (Feat* f = model.find(row.album_id)) add_credit_keys(f->credit_keys, row.data);
    }
    for (const auto& row : rows.play_counts) {
        if (Feat* f = model.find(row.album_id)) {
            f->played_tracks = row.played_tracks;
            f->last_played = row.last_played;
        }
    }
    for (const auto& row : rows.favourites) {
        if (Feat* f = model.find(row.album_id)) {
            // Each favourite is worth two full plays and does not fade with time: a count of 3
            // adds 6.
            f->engagement += 2.0 * static_cast<double>(row.count);
            f->play_weight += 2.0 * static_cast<double>(row.count);
        }
    }

    ListeningRuns runs(model, now);
    for (const auto& play : rows.recent_plays) {
        if (Feat* f = model.find(play.album_id)) {
            const double d = decay(now, play.played_at);
            // A completion from 0.2 up to just below 0.5 changes neither figure. A skip lowers
            // engagement only, never play_weight.
            if (play.completion >= 0.5) {
                f->engagement += d * play.completion;
                f->play_weight += play.completion;
            } else if (play.completion < 0.2) {
                f->engagement += -0.3 * d;
            }
        }
        // Outside the check above, so an album without a Feat can still join a run and appear in
        // `pairs`.
        runs.add(play);
    }
    // The last run has no later play to end it, so without this call its pairs would be lost.
    runs.close();

    std::unordered_map<std::int64_t, std::size_t> genre_counts;
    for (const Feat& f : model.feats) {
        for (std::int64_t g : f.genres)
            ++genre_counts[g];
    }
    const double n_albums = static_cast<double>(std::max<std::size_t>(model.feats.size(), 1));
    // A genre on all of 10 albums gets log(2), one on a single album log(11), so rarer genres
    // weigh more.
    for (const auto& [genre, count] : genre_counts)
        model.genre_rarity.emplace(genre, std::log(n_albums / static_cast<double>(count) + 1.0));

    add_listener_weights(model);
    return model;
}

catalogue::Result<Model> build_model(catalogue::Library& library, std::int64_t now) {
    auto rows = catalogue::read_model_rows(library);
    if (!rows) return std::unexpected(rows.error());
    return model_from_rows(*rows, now);
}

catalogue::Result<Model> build_likeness_model(catalogue::Library& library, std::int64_t seed,
                                              std::int64_t now) {
    auto rows = catalogue::read_likeness_rows(library);
    if (!rows) return std::unexpected(rows.error());
    // Credits count toward a likeness only when both albums have credit keys: without the
    // seed's, the other albums' credits are not parsed.
    std::unordered_set<std::string> seed_keys;
    for (const auto& row : rows->credits) {
        if (row.album_id == seed) add_credit_keys(seed_keys, row.data);
    }
    // When the rows are kept, model_from_rows parses the seed's credits again; the keys gathered
    // here serve only this decision.
    if (seed_keys.empty()) rows->credits.clear();
    return model_from_rows(*rows, now);
}

}  // namespace quillet::recommendations
