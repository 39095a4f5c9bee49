#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "server/catalogue/id_positions.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/recommendation_rows.hpp"

// The recommendation model: one snapshot of the playable albums with what the catalogue and the
// play history say about each, and the listener's weights derived from them. Rebuilt for every
// request; read-only once built, so any thread may read it.
namespace quillet::recommendations {

// The features of one album that can be played right now.
struct Feat {
    std::int64_t id = 0;
    std::optional<std::int64_t> artist = {};
    std::vector<std::int64_t> genres = {};  // each once, order carries no meaning
    std::optional<std::string> label = {};
    std::optional<std::int64_t> year = {};
    std::int64_t added_at = 0;
    std::int64_t track_count = 0;
    std::unordered_set<std::string> credit_keys = {};  // MBIDs, or lower-cased names
    std::int64_t played_tracks = 0;                    // distinct tracks ever played half-way
    std::optional<std::int64_t> last_played = {};      // of those plays
    double engagement = 0;   // decayed completed plays + favourites − recent skips
    double play_weight = 0;  // undecayed completions + favourites
};

struct PairHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& p) const {
        return std::hash<std::int64_t>()(p.first) * 31 + std::hash<std::int64_t>()(p.second);
    }
};

struct Model {
    std::optional<double> era = {};     // the listener's preferred year
    std::vector<Feat> feats = {};       // by id ascending
    catalogue::IdPositions index = {};  // of `feats`, by album id (index_feats)
    std::unordered_map<std::int64_t, double> genre_rarity = {};
    std::unordered_map<std::int64_t, double> artist_weights = {};
    std::unordered_map<std::int64_t, double> genre_weights = {};
    std::unordered_map<std::string, double> label_weights = {};
    std::unordered_map<std::string, double> credit_weights = {};
    // Co-play weight of two albums, the smaller id first.
    std::unordered_map<std::pair<std::int64_t, std::int64_t>, double, PairHash> pairs = {};

    const Feat* find(std::int64_t album_id) const {
        const std::size_t at = index.position(album_id);
        return at == catalogue::IdPositions::none ? nullptr : &feats[at];
    }
    Feat* find(std::int64_t album_id) {
        return const_cast<Feat*>(std::as_const(*this).find(album_id));
    }

    // Sorts the feats by id and indexes them.
    void index_feats();
};

// The model of the rows as seen at `now` (unix seconds). Pure.
Model model_from_rows(const catalogue::ModelRows& rows, std::int64_t now);

// Reads the rows (one reader connection for all of them) and builds the model.
catalogue::Result<Model> build_model(catalogue::Library& library, std::int64_t now);

// The model as far as the likeness of albums to `seed` (similarity with the seed first) reads it:
// the albums that can be played with their artists, labels, years, genres and their rarity,
// credits, and the co-play pairs. Track counts, play counts and favourites are not read, so the
// rest (played tracks, engagement, the listener's weights) is not the listener's; when the seed
// has no credit keys, no album has any.
catalogue::Result<Model> build_likeness_model(catalogue::Library& library, std::int64_t seed,
                                              std::int64_t now);

// The map scaled so that its largest value is 1; entries of 0, below 0 or not a number left out.
// Empty when no value is above 0.
template <class Key>
std::unordered_map<Key, double> normalized(const std::unordered_map<Key, double>& map);

}  // namespace quillet::recommendations
