#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "model/feed_texts.hpp"
#include "server/recommendations/album_model.hpp"

// Scoring over the model: how alike two albums are, how well one fits the listener, a reason
// sentence and the artist-spread cut of a ranking. Pure; any thread.
namespace quillet::recommendations {

namespace why {
struct SameArtist {
    friend bool operator==(const SameArtist&, const SameArtist&) = default;
};
struct SimilarGenres {
    friend bool operator==(const SimilarGenres&, const SimilarGenres&) = default;
};
struct Label {
    std::string label;
    friend bool operator==(const Label&, const Label&) = default;
};
struct SharedCredits {
    std::uint64_t count = 0;
    friend bool operator==(const SharedCredits&, const SharedCredits&) = default;
};
struct PlayedTogether {
    friend bool operator==(const PlayedTogether&, const PlayedTogether&) = default;
};
}  // namespace why

// One reason why two albums are alike.
using Why = std::variant<why::SameArtist, why::SimilarGenres, why::Label, why::SharedCredits,
                         why::PlayedTogether>;

struct Similarity {
    double score = 0;  // 0 to 10.25
    std::vector<Why> reasons;
};

// The same whichever album comes first; `a` is the seed by convention.
Similarity similarity(const Model& model, const Feat& a, const Feat& b);
// The score alone, without building the reason list.
double similarity_score(const Model& model, const Feat& a, const Feat& b);
// How well the album fits the listener's weights, 0 to 1.
double affinity(const Model& model, const Feat& f);
// The reasons as the feed texts' likeness.
quillet::model::AlbumLikeness likeness_of(const std::vector<Why>& reasons);
// The reasons as one phrase, joined in list order; "a similar era" for none.
std::string explain(const std::vector<Why>& reasons, bool english);

// A ranked album.
struct Ranked {
    double score = 0;
    const Feat* feat = nullptr;
};

// At most `n` album ids of the ranking (best first), an artist's third and later albums held
// back until the ranking runs out.
std::vector<std::int64_t> diversify(const std::vector<Ranked>& ranked, std::size_t n);

// The entries of a weight map, heaviest first (total order of doubles), equal weights by id.
std::vector<std::pair<std::int64_t, double>> by_weight(
    const std::unordered_map<std::int64_t, double>& weights);

// Sorts by score descending (total order of doubles), equal scores by album id ascending.
void sort_ranked(std::vector<Ranked>& ranked);

}  // namespace quillet::recommendations
