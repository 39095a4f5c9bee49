#include <algorithm>

#include "core/text/unicode.hpp"
#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/quality.hpp"

namespace quillet::catalogue {

namespace {

// Per album: its tracks without a genre, and its tracks that cannot be played.
constexpr std::string_view kNoGenre =
    "sum(CASE WHEN NOT EXISTS (SELECT 1 FROM track_genres g WHERE g.track_id = t.id)"
    " THEN 1 ELSE 0 END)";
constexpr std::string_view kUnavailable =
    "sum(CASE WHEN t.available AND s.online THEN 0 ELSE 1 END)";

constexpr std::string_view kRows =
    " FROM albums al JOIN tracks t ON t.album_id = al.id JOIN sources s ON s.id = t.source_id"
    " LEFT JOIN artists ar ON ar.id = al.album_artist_id";
std::string search_condition(const query::SubstringSearch& search) {
    return " WHERE (" + search.condition("al.title") + " OR " + search.condition("ar.name") +
           " OR " + search.condition("t.folder") + ")";
}

// The HAVING condition of an issue. A name outside the list filters nothing (the HTTP handler
// rejects such names); "any" leaves out a missing label and unavailable tracks.
std::string condition(std::string_view issue) {
    const std::string no_genre(kNoGenre);
    if (issue == "any") {
        return "(al.artwork_hash IS NULL OR al.year IS NULL OR " + no_genre +
               " > 0 OR sum(t.tags_incomplete) > 0 OR sum(t.metadata_damaged) > 0)";
    }
    if (issue == "year") return "al.year IS NULL";
    if (issue == "cover") return "al.artwork_hash IS NULL";
    if (issue == "label") return "al.label IS NULL";
    if (issue == "genre") return no_genre + " > 0";
    if (issue == "damaged") return "sum(t.metadata_damaged) > 0";
    if (issue == "incomplete") return "sum(t.tags_incomplete) > 0";
    if (issue == "unavailable") return std::string(kUnavailable) + " > 0";
    return "1";
}

// The 14 columns read by review_row, then the number of albums that match before paging: counting
// them in the page's own statement spares a second grouping of every track.
std::string columns() {
    return "SELECT al.id, al.title, ar.name, al.year, al.label, al.artwork_hash, count(t.id), "
           "min(t.folder), " +
           std::string(kNoGenre) + ", sum(t.tags_incomplete), sum(t.metadata_damaged), " +
           std::string(kUnavailable) + ", max(t.bits), max(t.sample_rate), count(*) OVER ()";
}

model::AlbumReviewRow review_row(sqlite::Row& row) {
    model::AlbumReviewRow album;
    album.id = row.integer(0);
    album.title = row.text(1);
    album.artist = row.optional_text(2);
    album.year = row.optional_integer(3);
    album.label = row.optional_text(4);
    album.artwork = row.optional_text(5);
    album.trackCount = row.integer(6);
    album.folder = row.text(7);
    album.tracksWithoutGenre = row.integer(8);
    album.tagsIncomplete = row.integer(9);
    album.metadataDamaged = row.integer(10);
    album.unavailable = row.integer(11);
    album.quality = admin::quality(row.integer(12), row.integer(13));
    return album;
}

}  // namespace

Result<model::AlbumReviewPage> Library::review_albums(std::string_view issue, std::string_view q,
                                                      std::int64_t offset, std::int64_t limit) {
    // The search filters track rows before grouping: an album found only through the folder of
    // some of its tracks is counted over those tracks alone.
    std::string source(kRows);
    std::vector<sqlite::Value> values;
    if (const std::string_view text = text::trim(q); !text.empty()) {
        const query::SubstringSearch search(text);
        source += search_condition(search);
        values.assign(3, search.value());
    }
    const std::string grouped = source + " GROUP BY al.id HAVING " + condition(issue);

    const std::vector<sqlite::Value> filter = values;
    values.emplace_back(std::clamp<std::int64_t>(limit, 1, 500));
    offset = std::max<std::int64_t>(offset, 0);
    values.emplace_back(offset);

    auto db = pool_.read();
    model::AlbumReviewPage page;
    auto statement = db->cached(columns() + grouped +
                                " ORDER BY al.title COLLATE NOCASE, al.id LIMIT ? OFFSET ?");
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_values(values); !bound) {
        return std::unexpected(bound.error());
    }
    auto walked = sqlite::for_each_row(**statement, [&](sqlite::Row& row) {
        page.items.push_back(review_row(row));
        page.total = row.integer(14);
    });
    if (!walked) return std::unexpected(walked.error());

    // A page past the end has no row to carry the total.
    if (page.items.empty() && offset > 0) {
        auto total =
            query::count(*db, "SELECT count(*) FROM (SELECT al.id" + grouped + ")", filter);
        if (!total) return std::unexpected(total.error());
        page.total = *total;
    }
    return page;
}

}  // namespace quillet::catalogue
