/*
 * Builds the recommendation rows of the feed from the album model. Each step ranks or filters the
 * model's albums and queues a row of ids. The ids of queued rows are remembered, so that later
 * steps leave those albums out, and the albums themselves are loaded together at the end. The
 * order of the steps is therefore both the row order and the priority for an album that fits
 * several rows. A library error in any step ends the build without a partial result.
 */
#include "server/recommendations/recommendation_sections.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "model/feed_texts.hpp"
#include "server/catalogue/recommendation_rows.hpp"
#include "server/recommendations/album_rows.hpp"
#include "server/recommendations/jitter.hpp"
#include "server/recommendations/similarity.hpp"

namespace quillet::recommendations {

namespace {

namespace records = quillet::model;

constexpr std::int64_t anchor_window = 1814400;  // 21 days
constexpr std::int64_t month = 2592000;          // 30 days
constexpr std::size_t row_size = 12;

// A row that still holds only album ids; the albums are filled in once all rows are known.
struct PendingRow {
    std::string id;
    records::RowText text;
    std::vector<std::int64_t> album_ids;
};

// Keeps references to the library and the model, which must outlive it. Meant for a single
// build(), because the last step moves the contents out of the queued rows.
class RowBuilder {
  public:
    RowBuilder(catalogue::Library& library, const Model& albums, bool english, std::int64_t now)
        : library_(library),
          albums_(albums),
          language_(language_of(english)),
          now_(now),
          day_(day_of(now)) {}

    catalogue::Result<std::vector<records::RecommendationSection>> build() {
        if (auto done = album_row(); !done) return std::unexpected(done.error());
        if (auto done = artist_rows(); !done) return std::unexpected(done.error());
        taste_row();
        rediscover_row();
        // Must stay last: its fallback depends on whether any other row was made.
        new_row();
        return with_albums();
    }

  private:
    void add(std::string id, records::RowText text, std::vector<std::int64_t> ids) {
        // The ids are recorded before the vector is moved into the row; the other way round there
        // would be nothing left to record.
        used_.insert(ids.begin(), ids.end());
        rows_.push_back({std::move(id), std::move(text), std::move(ids)});
    }

    // Picks one recently played album as the anchor and fills a row with similar albums that have
    // no played tracks. It runs first and so does not consult `used_`. Finding no anchor or no
    // match is a success without a row.
    catalogue::Result<void> album_row() {
        const Feat* anchor = nullptr;
        for (const Feat& f : albums_.feats) {
            // Written as a negation so that a NaN engagement is rejected as well. A last play
            // exactly 21 days ago still qualifies.
            if (!(f.engagement >= 1.0) || !f.last_played || now_ - *f.last_played > anchor_window)
                continue;
            // Strictly above, so on a tie the album that comes first in the model stays the
            // anchor.
            if (!anchor || ranks_above(f.engagement, anchor->engagement)) anchor = &f;
        }
        if (!anchor) return {};
        struct Candidate {
            Ranked ranked;
            std::vector<Why> reasons;
        };
        std::vector<Candidate> candidates;
        for (const Feat& f : albums_.feats) {
            if (f.id == anchor->id || f.played_tracks != 0 || !(f.engagement >= 0.0)) continue;
            auto [score, reasons] = similarity(albums_, *anchor, f);
            const double v = score * jitter(f.id, day_);
            // The bar applies after the jitter, so albums near it come and go from day to day: a
            // score of 0.98 passes with a factor of 1.03 (1.0094) but not with 0.97 (0.9506).
            if (v >= 1.0) candidates.push_back({{v, &f}, std::move(reasons)});
        }
        std::ranges::stable_sort(candidates, [](const Candidate& x, const Candidate& y) {
            if (!ranks_equal(x.ranked.score, y.ranked.score))
                return ranks_above(x.ranked.score, y.ranked.score);
            return x.ranked.feat->id < y.ranked.feat->id;
        });
        if (candidates.empty()) return {};
        // The row's wording rests on the reasons of the best-ranked candidate alone, taken before
        // the list is diversified.
        const auto likeness = likeness_of(candidates.front().reasons);
        std::vector<Ranked> ranked;
        ranked.reserve(candidates.size());
        for (const auto& c : candidates)
            ranked.push_back(c.ranked);
        auto ids = diversify(ranked, row_size);
        if (ids.empty()) return {};
        auto title = catalogue::album_title(library_, anchor->id);
        if (!title) return std::unexpected(title.error());
        add(fmt::format("album-{}", anchor->id),
            records::because_you_played_row(language_, *title, likeness), std::move(ids));
        return {};
    }

    // Makes up to two rows of albums by weighted artists, in the order by_weight gives. An artist
    // with nothing left to show is passed over without counting towards the two.
    catalogue::Result<void> artist_rows() {
        int made = 0;
        for (const auto& entry : by_weight(albums_.artist_weights)) {
            if (made == 2) break;
            const std::int64_t artist = entry.first;
            std::vector<const Feat*> own;
            for (const Feat& f : albums_.feats) {
                // Less than half played, by doubling rather than halving to avoid integer
                // division: 4 of 9 tracks qualifies (8 < 9), 5 of 10 does not.
                if (f.artist == artist && f.played_tracks * 2 < f.track_count &&
                    !used_.contains(f.id))
                    own.push_back(&f);
            }
            if (own.empty()) continue;
            std::ranges::stable_sort(own, [](const Feat* x, const Feat* y) {
                // Oldest year first, with undated albums after all dated ones; the id settles
                // ties.
                if (x->year.has_value() != y->year.has_value()) return x->year.has_value();
                if (x->year && *x->year != *y->year) return *x->year < *y->year;
                return x->id < y->id;
            });
            if (own.size() > row_size) own.resize(row_size);
            auto name = catalogue::artist_name(library_, artist);
            if (!name) return std::unexpected(name.error());
            std::vector<std::int64_t> ids;
            for (const Feat* f : own)
                ids.push_back(f->id);
            add(fmt::format("artist-{}", artist), records::because_you_listen_row(language_, *name),
                std::move(ids));
            ++made;
        }
        return {};
    }

    // Ranks albums with no played tracks by their affinity to the listener's weights. Without
    // artist and genre weights there is no taste to measure, so no row is made.
    void taste_row() {
        if (albums_.artist_weights.empty() && albums_.genre_weights.empty()) return;
        std::vector<Ranked> ranked;
        for (const Feat& f : albums_.feats) {
            if (f.played_tracks != 0 || !(f.engagement >= 0.0) || used_.contains(f.id)) continue;
            const double v = affinity(albums_, f) * jitter(f.id, day_);
            // The bar is checked after the daily jitter, and a NaN score fails the comparison.
            if (v > 0.12) ranked.push_back({v, &f});
        }
        sort_ranked(ranked);
        auto ids = diversify(ranked, row_size);
        if (!ids.empty()) add("picked", records::picked_row(language_), std::move(ids));
    }

    // Brings back albums that were played but not within the last 30 days; exactly 30 days ago
    // already counts.
    void rediscover_row() {
        std::vector<Ranked> ranked;
        for (const Feat& f : albums_.feats) {
            if (f.played_tracks <= 0 || !f.last_played || now_ - *f.last_played < month ||
                used_.contains(f.id))
                continue;
            // The multiplier grows with the time since the last play: 73 days is 0.2 years and
            // gives 0.7, and from 365 days on it stays at 1.5.
            const double years = static_cast<double>(now_ - *f.last_played) / 86400.0 / 365.0;
            ranked.push_back(
                {f.play_weight * (0.5 + std::min(years, 1.0)) * jitter(f.id, day_), &f});
        }
        sort_ranked(ranked);
        auto ids = diversify(ranked, row_size);
        if (!ids.empty()) add("rediscover", records::rediscover_row(language_), std::move(ids));
    }

    // Shows recently added albums with no played tracks by affinity, without jitter, so ties fall
    // to the newer album. If there are none, it may fall back to the newest albums of the whole
    // library.
    void new_row() {
        std::vector<Ranked> ranked;
        for (const Feat& f : albums_.feats) {
            if (f.played_tracks != 0 || now_ - f.added_at > month || used_.contains(f.id)) continue;
            ranked.push_back({affinity(albums_, f), &f});
        }
        std::ranges::stable_sort(ranked, [](const Ranked& x, const Ranked& y) {
            if (!ranks_equal(x.score, y.score)) return ranks_above(x.score, y.score);
            if (x.feat->added_at != y.feat->added_at) return x.feat->added_at > y.feat->added_at;
            return x.feat->id < y.feat->id;
        });
        if (!ranked.empty()) {
            add("new", records::new_in_library_row(language_), first_ids(ranked));
            return;
        }
        // The fallback serves only a feed that would otherwise have no rows. Nothing has been
        // queued then, so `used_` is empty and needs no check, and `ranked` is empty and can be
        // refilled.
        if (!rows_.empty()) return;
        for (const Feat& f : albums_.feats)
            ranked.push_back({0, &f});
        std::ranges::stable_sort(ranked, [](const Ranked& x, const Ranked& y) {
            if (x.feat->added_at != y.feat->added_at) return x.feat->added_at > y.feat->added_at;
            return x.feat->id < y.feat->id;
        });
        if (!ranked.empty()) add("new", records::newest_albums_row(language_), first_ids(ranked));
    }

    static std::vector<std::int64_t> first_ids(const std::vector<Ranked>& ranked) {
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < ranked.size() && i < row_size; ++i)
            ids.push_back(ranked[i].feat->id);
        return ids;
    }

    // Fetches the albums of all rows in one call, then deals them out to the rows in their ranked
    // order.
    catalogue::Result<std::vector<records::RecommendationSection>> with_albums() {
        std::vector<std::int64_t> all;
        for (const auto& row : rows_)
            all.insert(all.end(), row.album_ids.begin(), row.album_ids.end());
        auto found = AlbumsById::fetch(library_, all);
        if (!found) return std::unexpected(found.error());
        std::vector<records::RecommendationSection> sections;
        for (auto& row : rows_) {
            records::RecommendationSection section{.id = std::move(row.id),
                                                   .title = std::move(row.text.title),
                                                   .reason = std::move(row.text.reason),
                                                   .albums = found->in_order(row.album_ids)};
            // A row for which no album came back is dropped rather than shown empty.
            if (!section.albums.empty()) sections.push_back(std::move(section));
        }
        return sections;
    }

    catalogue::Library& library_;
    const Model& albums_;
    records::FeedLanguage language_;
    std::int64_t now_;
    std::int64_t day_;
    // Albums of the rows queued so far; filled only by add().
    std::unordered_set<std::int64_t> used_;
    std::vector<PendingRow> rows_;
};

}  // namespace

// Reduces the language to a yes or no; language_of turns every "no" into Traditional Chinese.
bool is_english(std::string_view lang) {
    return records::feed_language(lang) == records::FeedLanguage::english;
}

records::FeedLanguage language_of(bool english) {
    return english ? records::FeedLanguage::english : records::FeedLanguage::traditional_chinese;
}

catalogue::Result<std::vector<quillet::model::RecommendationSection>> recommendation_sections(
    catalogue::Library& library, const Model& albums, bool english, std::int64_t now) {
    return RowBuilder(library, albums, english, now).build();
}

// Builds a fresh model for this call; a caller that already has one can use
// recommendation_sections directly and save the read.
catalogue::Result<std::vector<quillet::model::RecommendationSection>> recommendations_in(
    catalogue::Library& library, std::string_view lang, std::int64_t now) {
    auto albums = build_model(library, now);
    if (!albums) return std::unexpected(albums.error());
    return recommendation_sections(library, *albums, is_english(lang), now);
}

}  // namespace quillet::recommendations
