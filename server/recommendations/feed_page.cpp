/*
 * Puts the home feed together: model and stats are built first, then the recommended rows, the
 * daily mixes and the remaining sections, all joined in display order, stripped of repeated rows
 * and cut to the requested page. The first recommended row leads and the mixes follow it. The
 * complete list is worked out for every page asked for, since what is dropped depends on the rows
 * before it. The first step that fails ends the request with its error.
 */
#include "server/recommendations/feed_page.hpp"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "model/feed_texts.hpp"
#include "server/recommendations/album_model.hpp"
#include "server/recommendations/daily_mixes.hpp"
#include "server/recommendations/feed_sections.hpp"
#include "server/recommendations/jitter.hpp"
#include "server/recommendations/model_and_stats.hpp"
#include "server/recommendations/recommendation_sections.hpp"
#include "server/recommendations/track_stats.hpp"

namespace quillet::recommendations {

namespace {

namespace records = quillet::model;

records::FeedSection albums_section(records::RecommendationSection section) {
    return records::FeedSection{.id = std::move(section.id),
                                .kind = "albums",
                                .title = std::move(section.title),
                                .reason = std::move(section.reason),
                                .albums = std::move(section.albums),
                                .mixes = {}};
}

}  // namespace

void drop_repeated_rows(std::vector<records::FeedSection>& sections) {
    std::vector<std::unordered_set<std::int64_t>> earlier;
    // The predicate carries state from row to row and counts on front-to-back visits; `earlier` is
    // captured by reference, so copies of the lambda share it.
    std::erase_if(sections, [&](const records::FeedSection& section) {
        if (section.kind != "albums") return false;
        std::unordered_set<std::int64_t> ids;
        for (const auto& album : section.albums)
            ids.insert(album.id);
        bool repeats = false;
        for (const auto& previous : earlier) {
            std::size_t shared = 0;
            for (std::int64_t id : ids)
                shared += previous.contains(id) ? 1 : 0;
            // Whole numbers keep the 80% limit exact: 4 of 5 gives 40 >= 40 and repeats, 7 of 10
            // gives 70 < 80 and stays. An empty row gives 0 >= 0, so it goes as soon as any albums
            // row came before.
            if (shared * 10 >= ids.size() * 8) {
                repeats = true;
                break;
            }
        }
        // Stored after the comparison, or the row would match itself.
        earlier.push_back(std::move(ids));
        return repeats;
    });
}

records::FeedPage cut_page(std::vector<records::FeedSection> sections, std::int64_t page) {
    // Compared in pages before multiplying: a page from the query string can be any 64-bit
    // number, and five times it would overflow.
    const auto n = static_cast<std::int64_t>(sections.size());
    const std::int64_t p = std::max<std::int64_t>(page, 0);
    // Rounded up: 11 sections make (11 + 4) / 5 = 3 pages, none make 0. Past the check below,
    // `first` stays under n, so the product cannot overflow.
    const std::int64_t pages = (n + sections_per_page - 1) / sections_per_page;
    records::FeedPage out;
    if (p >= pages) return out;
    const std::int64_t first = p * sections_per_page;
    const std::int64_t end = std::min(first + sections_per_page, n);
    std::move(sections.begin() + first, sections.begin() + end, std::back_inserter(out.sections));
    // With 10 sections page 1 ends at 10, so no next page is offered; with 11 it is 2.
    if (first + sections_per_page < n) out.nextPage = p + 1;
    return out;
}

catalogue::Result<records::FeedPage> feed_page(catalogue::Library& library, std::string_view lang,
                                               std::int64_t page, std::int64_t now) {
    const bool english = is_english(lang);
    const std::int64_t day = day_of(now);
    auto built = build_model_and_stats(library, now);
    if (!built) return std::unexpected(built.error());
    const Model& albums = built->albums;
    const TrackStats& stats = built->stats;
    auto recommended = recommendation_sections(library, albums, english, now);
    if (!recommended) return std::unexpected(recommended.error());

    std::vector<records::FeedSection> sections;
    std::unordered_set<std::int64_t> shown;
    // The ids are gathered before the rows are moved into `sections`, which would leave their
    // album lists empty.
    for (const auto& section : *recommended) {
        for (const auto& album : section.albums)
            shown.insert(album.id);
    }
    auto rest = recommended->begin();
    if (rest != recommended->end()) sections.push_back(albums_section(std::move(*rest++)));
    auto mixes = daily_mixes(library, albums, stats.records(), day, english);
    if (!mixes) return std::unexpected(mixes.error());
    if (!mixes->empty()) {
        auto text = records::daily_mixes_row(language_of(english));
        sections.push_back(records::FeedSection{.id = "daily-mixes",
                                                .kind = "mixes",
                                                .title = std::move(text.title),
                                                .reason = std::move(text.reason),
                                                .albums = {},
                                                .mixes = std::move(*mixes)});
    }
    for (; rest != recommended->end(); ++rest)
        sections.push_back(albums_section(std::move(*rest)));
    auto own = feed_sections(library, FeedInputs{.albums = albums,
                                                 .stats = stats.records(),
                                                 .now = now,
                                                 .english = english,
                                                 .shown = shown});
    if (!own) return std::unexpected(own.error());
    std::ranges::move(*own, std::back_inserter(sections));
    // Has to precede the cut: a page cut first could come out short and would miss repeats of rows
    // on earlier pages.
    drop_repeated_rows(sections);
    return cut_page(std::move(sections), page);
}

}  // namespace quillet::recommendations
