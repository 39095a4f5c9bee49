/*
 * Scores pairs of albums and single albums against a model, and turns scores into ordered, varied
 * lists. similarity and similarity_score share one routine, so the score is the same with or
 * without reasons; likeness_of and explain turn those reasons into text. affinity uses the
 * listener's weights instead of a second album. Callers pair scores with albums as Ranked, order
 * them with sort_ranked and cut them with diversify, which relies on that order. Nothing here
 * changes the model.
 */
#include "server/recommendations/similarity.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "model/feed_texts.hpp"
#include "server/recommendations/jitter.hpp"

namespace quillet::recommendations {

namespace {

// A genre the model has no rarity for counts 1.0, so it still takes part in the overlap.
double rarity(const Model& model, std::int64_t genre) {
    auto found = model.genre_rarity.find(genre);
    return found == model.genre_rarity.end() ? 1.0 : found->second;
}

bool contains(const std::vector<std::int64_t>& genres, std::int64_t genre) {
    return std::ranges::find(genres, genre) != genres.end();
}

// Adds the terms to the score, and the reasons when `reasons` is given.
double similarity_terms(const Model& model, const Feat& a, const Feat& b,
                        std::vector<Why>* reasons) {
    double score = 0;
    // The tag names the kind of reason and the payload builds it in place. Without a list nothing
    // is built.
    const auto reason = [&]<class R>(std::in_place_type_t<R> kind, auto&&... payload) {
        if (reasons) reasons->emplace_back(kind, std::forward<decltype(payload)>(payload)...);
    };
    // Both must be known: two albums without an artist do not count as sharing one.
    if (a.artist && b.artist && *a.artist == *b.artist) {
        score += 3.0;
        reason(std::in_place_type<why::SameArtist>);
    }
    // Genre lists hold each genre once and are short, so the sets are walked as lists.
    double union_sum = 0;
    double shared_sum = 0;
    // Overlap is the rarity of the shared genres over that of all genres of both albums. With {1,
    // 2} and {2, 3} and rarities 1, 2 and 1 it is 2 / 4 = 0.5, which adds 1.0 to the score.
    for (std::int64_t g : a.genres) {
        const double r = rarity(model, g);
        union_sum += r;
        if (contains(b.genres, g)) shared_sum += r;
    }
    for (std::int64_t g : b.genres) {
        // Shared genres were counted in the first loop, so only those b alone has are added.
        if (!contains(a.genres, g)) union_sum += rarity(model, g);
    }
    const double overlap = union_sum > 0 ? shared_sum / union_sum : 0.0;
    if (overlap > 0) {
        score += 2.0 * overlap;
        // A smaller overlap still scores but is not given as a reason.
        if (overlap >= 0.3) reason(std::in_place_type<why::SimilarGenres>);
    }
    if (a.label && b.label && *a.label == *b.label) {
        score += 1.0;
        reason(std::in_place_type<why::Label>, *a.label);
    }
    if (a.year && b.year) {
        const double dy = static_cast<double>(*a.year - *b.year);
        // The same year gives 0.75, five years apart about 0.45 and ten about 0.10. Closeness in
        // years never adds a reason.
        score += 0.75 * std::exp(-dy * dy / 50.0);
    }
    if (!a.credit_keys.empty() && !b.credit_keys.empty()) {
        // Walking the smaller set and looking up in the larger gives the same count with fewer
        // lookups.
        const auto& small =
            a.credit_keys.size() <= b.credit_keys.size() ? a.credit_keys : b.credit_keys;
        const auto& large = &small == &a.credit_keys ? b.credit_keys : a.credit_keys;
        std::uint64_t shared = 0;
        for (const auto& key : small)
            shared += large.contains(key) ? 1 : 0;
        if (shared > 0) {
            reason(std::in_place_type<why::SharedCredits>, shared);
            // Four shared names already give the full 2.0, while the reason above carries the
            // uncapped count.
            score += 0.5 * static_cast<double>(std::min<std::uint64_t>(shared, 4));
        }
    }
    if (!model.pairs.empty()) {
        // Pairs are keyed with the lower id first, so the lookup does not depend on which album is
        // the seed.
        auto found = model.pairs.find({std::min(a.id, b.id), std::max(a.id, b.id)});
        if (found != model.pairs.end()) {
            reason(std::in_place_type<why::PlayedTogether>);
            // Grows up to a strength of 3: 1 gives 0.5, and 3 or more gives 1.5.
            score += 1.5 * std::min(found->second, 3.0) / 3.0;
        }
    }
    return score;
}

template <class Map, class Key>
double weight_of(const Map& map, const Key& key) {
    auto found = map.find(key);
    return found == map.end() ? 0.0 : found->second;
}

}  // namespace

Similarity similarity(const Model& model, const Feat& a, const Feat& b) {
    Similarity out;
    out.score = similarity_terms(model, a, b, &out.reasons);
    return out;
}

double similarity_score(const Model& model, const Feat& a, const Feat& b) {
    return similarity_terms(model, a, b, nullptr);
}

// The factors 0.4, 0.28, 0.1, 0.14 and 0.08 add up to 1, so weights between 0 and 1 keep the
// result in that range. What the album or the model lacks adds nothing.
double affinity(const Model& model, const Feat& f) {
    double score = 0;
    if (f.artist) score += 0.4 * weight_of(model.artist_weights, *f.artist);
    if (!f.genres.empty()) {
        double total = 0;
        double weighted = 0;
        for (std::int64_t g : f.genres) {
            const double r = rarity(model, g);
            total += r;
            weighted += weight_of(model.genre_weights, g) * r;
        }
        // The mean genre weight, counted by rarity: weights 1 and 0 with rarities 1 and 3 give
        // 0.25, so 0.07 here. The lower bound avoids dividing by zero when the rarities sum to 0.
        score += 0.28 * weighted / std::max(total, 1e-9);
    }
    if (f.label) score += 0.1 * weight_of(model.label_weights, *f.label);
    double people = 0;
    // Only the best-weighted person counts, so a long credit list gains nothing by its length.
    for (const auto& key : f.credit_keys)
        people = std::max(people, weight_of(model.credit_weights, key));
    score += 0.14 * people;
    if (model.era && f.year) {
        const double dy = static_cast<double>(*f.year) - *model.era;
        score += 0.08 * std::exp(-dy * dy / 128.0);
    }
    return score;
}

quillet::model::AlbumLikeness likeness_of(const std::vector<Why>& reasons) {
    quillet::model::AlbumLikeness likeness;
    for (const Why& reason : reasons) {
        std::visit(
            [&](const auto& r) {
                using R = std::decay_t<decltype(r)>;
                if constexpr (std::is_same_v<R, why::SameArtist>) {
                    likeness.same_artist = true;
                } else if constexpr (std::is_same_v<R, why::SimilarGenres>) {
                    likeness.similar_genres = true;
                } else if constexpr (std::is_same_v<R, why::Label>) {
                    likeness.label = r.label;
                } else if constexpr (std::is_same_v<R, why::SharedCredits>) {
                    likeness.shared_people = r.count;
                } else {
                    // The last branch takes whatever kind is left, now only PlayedTogether. A kind
                    // added to Why would land here without a compile error.
                    likeness.played_together = true;
                }
            },
            reason);
    }
    return likeness;
}

std::string explain(const std::vector<Why>& reasons, bool english) {
    return quillet::model::likeness_phrase(english
                                               ? quillet::model::FeedLanguage::english
                                               : quillet::model::FeedLanguage::traditional_chinese,
                                           likeness_of(reasons));
}

// Albums of A, A, A, B with n = 3 give the first two of A and then B; with n = 4 the third A
// follows at the end. Albums without an artist are not limited.
std::vector<std::int64_t> diversify(const std::vector<Ranked>& ranked, std::size_t n) {
    std::unordered_map<std::int64_t, int> taken;
    std::vector<std::int64_t> out;
    std::vector<std::int64_t> deferred;
    // Needed because the size is checked only after an album has been added.
    if (n == 0) return out;
    bool ran_out = true;
    for (const Ranked& entry : ranked) {
        const Feat& f = *entry.feat;
        if (!f.artist) {
            out.push_back(f.id);
        } else if (int& count = taken[*f.artist]; count >= 2) {
            deferred.push_back(f.id);
        } else {
            ++count;
            out.push_back(f.id);
        }
        if (out.size() >= n) {
            ran_out = false;
            break;
        }
    }
    // Held-back albums come in only when the whole ranking left places free, and they keep their
    // order.
    if (ran_out) {
        for (std::int64_t id : deferred) {
            if (out.size() >= n) break;
            out.push_back(id);
        }
    }
    return out;
}

void sort_ranked(std::vector<Ranked>& ranked) {
    std::ranges::stable_sort(ranked, [](const Ranked& a, const Ranked& b) {
        // Plain comparison of doubles gives no consistent order once a NaN occurs, so the ranks
        // functions decide. The id settles ties.
        if (!ranks_equal(a.score, b.score)) return ranks_above(a.score, b.score);
        return a.feat->id < b.feat->id;
    });
}

}  // namespace quillet::recommendations

namespace quillet::recommendations {

std::vector<std::pair<std::int64_t, double>> by_weight(
    const std::unordered_map<std::int64_t, double>& weights) {
    std::vector<std::pair<std::int64_t, double>> entries(weights.begin(), weights.end());
    // The map yields its entries in no fixed order; the id as tie-break makes the result the same
    // each time.
    std::ranges::sort(entries, [](const auto& x, const auto& y) {
        if (!ranks_equal(x.second, y.second)) return ranks_above(x.second, y.second);
        return x.first < y.first;
    });
    return entries;
}

}  // namespace quillet::recommendations
