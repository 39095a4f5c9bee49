/*
 * Makes the feed's own sections from the album model, the track stats and the library. One
 * FeedRows object serves one call: build() loads the genre names, then runs the row steps in
 * display order, and they append to a shared section list. Album rows follow one path: filter the
 * albums, score them with a jitter set by the day, sort, diversify and hand the ids to make(),
 * which drops rows under three and fetches the records. Deep cuts go their own way, as a mix of
 * tracks. The first failed step discards the rows made so far.
 */
#include "server/recommendations/feed_sections.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "model/feed_texts.hpp"
#include "server/catalogue/recommendation_rows.hpp"
#include "server/recommendations/album_rows.hpp"
#include "server/recommendations/jitter.hpp"
#include "server/recommendations/mix_artwork.hpp"
#include "server/recommendations/recommendation_sections.hpp"
#include "server/recommendations/similarity.hpp"

namespace quillet::recommendations {

namespace {

namespace records = quillet::model;

constexpr std::size_t row_size = 12;
constexpr std::int64_t seed_window = 5184000;  // 60 days

class FeedRows {
  public:
    FeedRows(catalogue::Library& library, const FeedInputs& in)
        : library_(library),
          in_(in),
          albums_(in.albums),
          language_(language_of(in.english)),
          day_(day_of(in.now)) {}

    // The names come first because genre_rows reads them. The order of the steps is the order of
    // the sections. The list is moved out at the end, so an object can build once.
    catalogue::Result<std::vector<records::FeedSection>> build() {
        auto names = catalogue::genre_names(library_);
        if (!names) return std::unexpected(names.error());
        genre_names_ = std::move(*names);
        for (auto step :
             {&FeedRows::more_like_rows, &FeedRows::genre_rows, &FeedRows::like_artist_rows,
              &FeedRows::unfinished_row, &FeedRows::deep_cuts_row, &FeedRows::hires_row,
              &FeedRows::decade_rows, &FeedRows::explore_row}) {
            if (auto done = (this->*step)(); !done) return std::unexpected(done.error());
        }
        return std::move(sections_);
    }

  private:
    using Test = std::function<bool(const Feat&)>;

    // Albums passing `test` (and not disliked), by affinity with a day's jitter.
    std::vector<std::int64_t> pick(const Test& test, std::int64_t seed) const {
        std::vector<Ranked> ranked;
        for (const Feat& f : albums_.feats) {
            // Written as a negated >= so a NaN engagement is rejected too; one of exactly 0
            // passes.
            if (!test(f) || !(f.engagement >= 0.0)) continue;
            // The 0.05 keeps an album of zero affinity from scoring 0 whatever its jitter, so such
            // albums can still change places from day to day.
            ranked.push_back(
                {(affinity(albums_, f) + 0.05) * jitter(f.id, wrapping_add(day_, seed)), &f});
        }
        sort_ranked(ranked);
        return diversify(ranked, row_size);
    }

    // Signed overflow is undefined, unsigned addition wraps: the largest value plus 1 becomes the
    // smallest. Day and seed can thus be added whatever `now` is.
    static std::int64_t wrapping_add(std::int64_t a, std::int64_t b) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                         static_cast<std::uint64_t>(b));
    }

    catalogue::Result<void> make(std::string id, records::RowText text,
                                 const std::vector<std::int64_t>& ids) {
        // Too few ids is a normal outcome: the row is left out and the build goes on. Only a
        // failed lookup is an error.
        if (ids.size() < 3) return {};
        auto found = AlbumsById::fetch(library_, ids);
        if (!found) return std::unexpected(found.error());
        sections_.push_back(records::FeedSection{.id = std::move(id),
                                                 .kind = "albums",
                                                 .title = std::move(text.title),
                                                 .reason = std::move(text.reason),
                                                 .albums = found->in_order(ids),
                                                 .mixes = {}});
        return {};
    }

    // Albums scored against `score_of`, kept from 1.0, diversified.
    std::vector<std::int64_t> similar_row(const std::function<bool(const Feat&)>& candidate,
                                          const std::function<double(const Feat&)>& score_of,
                                          std::int64_t seed) const {
        std::vector<Ranked> ranked;
        for (const Feat& f : albums_.feats) {
            if (!candidate(f)) continue;
            // The jitter comes before the limit, so a borderline album can come and go with the
            // day: 1.05 times a factor of 0.9 is 0.945 and falls out.
            const double v = score_of(f) * jitter(f.id, wrapping_add(day_, seed));
            if (v >= 1.0) ranked.push_back({v, &f});
        }
        sort_ranked(ranked);
        return diversify(ranked, row_size);
    }

    catalogue::Result<void> more_like_rows() {
        std::vector<const Feat*> seeds;
        for (const Feat& f : albums_.feats) {
            if (f.engagement >= 0.5 && f.last_played && in_.now - *f.last_played <= seed_window)
                seeds.push_back(&f);
        }
        // Equal engagement falls back to the lower id, which fixes who is first and so who is
        // passed over below.
        std::ranges::stable_sort(seeds, [](const Feat* x, const Feat* y) {
            if (!ranks_equal(x->engagement, y->engagement))
                return ranks_above(x->engagement, y->engagement);
            return x->id < y->id;
        });
        // Starts at 1: the most engaged seed gets no row here, and at most the next four are
        // tried. A single seed therefore yields nothing.
        for (std::size_t i = 1; i < seeds.size() && i <= 4; ++i) {
            const Feat& s = *seeds[i];
            const auto ids =
                similar_row([&](const Feat& f) { return f.id != s.id && f.played_tracks == 0; },
                            [&](const Feat& f) { return similarity_score(albums_, s, f); }, 0);
            const std::string title = catalogue::album_title(library_, s.id).value_or("");
            if (auto done = make(fmt::format("more-{}", s.id),
                                 records::more_like_row(language_, title), ids);
                !done)
                return done;
        }
        return {};
    }

    catalogue::Result<void> genre_rows() {
        std::unordered_map<std::int64_t, double> counts;
        if (albums_.genre_weights.empty()) {
            for (const Feat& f : albums_.feats) {
                for (std::int64_t g : f.genres)
                    counts[g] += 1.0;
            }
        }
        const auto genres =
            by_weight(albums_.genre_weights.empty() ? counts : albums_.genre_weights);
        for (std::size_t i = 0; i < genres.size() && i < 6; ++i) {
            const std::int64_t genre = genres[i].first;
            auto name = genre_names_.find(genre);
            // The seed 11 + i runs from 11 to 16, so an album of two genres is not ranked by the
            // same draw in both rows.
            const auto ids = pick(
                [genre](const Feat& f) {
                    return std::ranges::find(f.genres, genre) != f.genres.end();
                },
                11 + static_cast<std::int64_t>(i));
            if (auto done =
                    make(fmt::format("genre-{}", genre),
                         records::genre_row(language_, name == genre_names_.end()
                                                           ? std::string_view()
                                                           : std::string_view(name->second)),
                         ids);
                !done)
                return done;
        }
        return {};
    }

    catalogue::Result<void> like_artist_rows() {
        const auto artists = by_weight(albums_.artist_weights);
        for (std::size_t i = 0; i < artists.size() && i < 3; ++i) {
            const std::int64_t artist = artists[i].first;
            std::vector<const Feat*> own;
            for (const Feat& f : albums_.feats) {
                if (f.artist == artist) own.push_back(&f);
            }
            const auto ids =
                similar_row([&](const Feat& f) { return f.artist && *f.artist != artist; },
                            [&](const Feat& f) {
                                // The best match with any one album of the artist counts, not a
                                // sum, so a large discography adds nothing by its size. With no
                                // albums of the artist it stays 0, under the 1.0 that similar_row
                                // asks.
                                double x = 0.0;
                                for (const Feat* o : own)
                                    x = std::max(x, similarity_score(albums_, *o, f));
                                return x;
                            },
                            3);
            const std::string name = catalogue::artist_name(library_, artist).value_or("");
            if (auto done = make(fmt::format("like-artist-{}", artist),
                                 records::like_artist_row(language_, name), ids);
                !done)
                return done;
        }
        return {};
    }

    catalogue::Result<void> unfinished_row() {
        return make("unfinished", records::unfinished_row(language_),
                    pick(
                        [](const Feat& f) {
                            // Doubling avoids a rounded half: 5 of 11 gives 10 < 11 and counts as
                            // unfinished, while 5 of 10 gives 10 < 10 and does not.
                            return f.played_tracks > 0 && f.played_tracks * 2 < f.track_count;
                        },
                        21));
    }

    catalogue::Result<void> deep_cuts_row() {
        std::unordered_set<std::int64_t> loved;
        for (const Feat& f : albums_.feats) {
            if (f.engagement >= 1.0) loved.insert(f.id);
        }
        struct Candidate {
            double score;
            std::int64_t id;
        };
        std::vector<Candidate> candidates;
        for (const TrackStat& t : in_.stats) {
            // Stricter than the daily mixes, which let a skip figure below 1 pass. The length
            // limit is the same: 60000 ms is in.
            if (t.plays == 0.0 && t.skips == 0.0 && t.album_id && loved.contains(*t.album_id) &&
                t.duration_ms > 59999)
                candidates.push_back({jitter(t.id, wrapping_add(day_, 5)), t.id});
        }
        std::ranges::stable_sort(candidates, [](const Candidate& x, const Candidate& y) {
            return ranks_above(x.score, y.score);
        });
        // With 5 unplayed tracks on one loved album and 6 on another, 11 candidates make the row;
        // 7 would make none, without an error.
        if (candidates.size() < 8) return {};
        std::vector<std::int64_t> ids;
        for (std::size_t i = 0; i < candidates.size() && i < 30; ++i)
            ids.push_back(candidates[i].id);
        auto tracks = library_.tracks_by_ids(ids);
        if (!tracks) return std::unexpected(tracks.error());
        auto text = records::deep_cuts_row(language_);
        // The title is copied because the section below takes the original. The artwork is made
        // while `tracks` is still full: moving the tracks within this initializer would empty the
        // list first, as members are initialized in order.
        records::Mix mix{.id = "deep-cuts",
                         .title = text.title,
                         .subtitle = std::string(records::deep_cuts_subtitle(language_)),
                         .tracks = {},
                         .artwork = mix_artwork(*tracks)};
        mix.tracks = std::move(*tracks);
        sections_.push_back(records::FeedSection{.id = "deep-cuts",
                                                 .kind = "mixes",
                                                 .title = std::move(text.title),
                                                 .reason = std::move(text.reason),
                                                 .albums = {},
                                                 .mixes = {std::move(mix)}});
        return {};
    }

    catalogue::Result<void> hires_row() {
        auto hires = catalogue::hires_album_ids(library_);
        if (!hires) return std::unexpected(hires.error());
        return make("hires", records::hires_row(language_),
                    pick([&](const Feat& f) { return hires->contains(f.id); }, 31));
    }

    catalogue::Result<void> decade_rows() {
        std::unordered_map<std::int64_t, std::int64_t> counts;
        for (const Feat& f : albums_.feats) {
            // Integer division cuts the year to its decade: 1987 / 10 * 10 is 1980. Albums without
            // a year count nowhere.
            if (f.year) ++counts[*f.year / 10 * 10];
        }
        std::vector<std::pair<std::int64_t, std::int64_t>> decades;
        for (const auto& [decade, count] : counts) {
            if (count > 3) decades.emplace_back(decade, count);
        }
        // The map yields decades in no fixed order, so equal counts need the later decade as
        // tie-break to keep the rows steady: 1990 with 5 albums goes before 1980 with 5.
        std::ranges::sort(decades, [](const auto& x, const auto& y) {
            if (x.second != y.second) return x.second > y.second;
            return x.first > y.first;
        });
        for (std::size_t i = 0; i < decades.size() && i < 4; ++i) {
            const std::int64_t decade = decades[i].first;
            // The seed follows the decade and not its rank, 1990 + 41 = 2031, so a shift in the
            // order leaves the decade's draw alone.
            const auto ids =
                pick([decade](const Feat& f) { return f.year && *f.year / 10 * 10 == decade; },
                     wrapping_add(decade, 41));
            if (auto done = make(fmt::format("decade-{}", decade),
                                 records::decade_row(language_, decade), ids);
                !done)
                return done;
        }
        return {};
    }

    catalogue::Result<void> explore_row() {
        std::vector<Ranked> ranked;
        for (const Feat& f : albums_.feats) {
            // `shown` holds the ids the caller passed in and is not extended with rows made here,
            // so an album may be in those as well. Affinity plays no part: the score is the day's
            // jitter alone.
            if (f.played_tracks == 0 && !in_.shown.contains(f.id))
                ranked.push_back({jitter(f.id, wrapping_add(day_, 99)), &f});
        }
        std::ranges::stable_sort(
            ranked, [](const Ranked& x, const Ranked& y) { return ranks_above(x.score, y.score); });
        return make("explore", records::explore_row(language_), diversify(ranked, row_size));
    }

    catalogue::Library& library_;
    const FeedInputs& in_;
    const Model& albums_;
    records::FeedLanguage language_;
    std::int64_t day_;
    std::unordered_map<std::int64_t, std::string> genre_names_;
    std::vector<records::FeedSection> sections_;
};

}  // namespace

catalogue::Result<std::vector<quillet::model::FeedSection>> feed_sections(
    catalogue::Library& library, const FeedInputs& inputs) {
    // The temporary lives to the end of this expression, long enough for its references to the
    // library and inputs, and the sections are moved out of it.
    return FeedRows(library, inputs).build();
}

}  // namespace quillet::recommendations
