/*
 * Computes totals over the whole library: the counts of playable tracks and albums, the genre
 * list, and the values offered for filtering. The filter values come from a table of SQL
 * fragments, which one loop assembles into six statements and stores into six lists matched by
 * position. All statements go through the connection's statement cache, and the first error ends
 * the call.
 */
#include <fmt/format.h>

#include <array>

#include "server/library/catalogue/library.hpp"

namespace quillet::library {

namespace {

// Playable tracks: available, on an online source; the album may be missing.
constexpr std::string_view kPlayable =
    " FROM tracks t JOIN sources s ON s.id = t.source_id LEFT JOIN albums al ON al.id = t.album_id"
    " WHERE t.available = 1 AND s.online = 1";
// The same with the track's genre links in front, one row per track and genre.
constexpr std::string_view kPlayableGenres =
    " FROM track_genres tg JOIN genres g ON g.id = tg.genre_id JOIN tracks t ON t.id = tg.track_id"
    " JOIN sources s ON s.id = t.source_id LEFT JOIN albums al ON al.id = t.album_id"
    " WHERE t.available = 1 AND s.online = 1";

// The parts of one facet statement. `extra` continues the WHERE clause, so it is empty or starts
// with " AND". `order` names result columns by number: 1 is the value, 2 its count.
struct FacetQuery {
    std::string_view value;
    std::string_view from_where;
    std::string_view extra;
    std::string_view order;
};

// Equal counts are ordered by value, so the lists are stable from call to call.
const std::array<FacetQuery, 6> kFacetQueries = {{
    {"t.sample_rate", kPlayable, "", "1"},
    {"t.bits", kPlayable, "", "1"},
    {"coalesce(t.year, al.year)", kPlayable, " AND coalesce(t.year, al.year) IS NOT NULL", "1"},
    {"g.name", kPlayableGenres, "", "2 DESC, 1"},
    {"al.label", kPlayable, " AND al.label IS NOT NULL", "2 DESC, 1"},
    {"CASE WHEN instr(t.folder, '/') > 0 THEN substr(t.folder, 1, instr(t.folder, '/') - 1) "
     "ELSE t.folder END",
     kPlayable, "", "1"},
}};

// A facet value as text: integers in decimal, reals in their shortest form, text as stored,
// anything else (null, blob) empty.
std::string facet_text(sqlite::Row& row, int column) {
    // The type is asked for each row, so the conversion follows what the row really holds. Sample
    // rate and bits have no null filter in their queries, so a null there would appear as an entry
    // with empty text.
    switch (row.type(column)) {
        case sqlite::ColumnType::integer:
            return std::to_string(row.integer(column));
        case sqlite::ColumnType::real:
            return fmt::format("{}", row.real(column));
        case sqlite::ColumnType::text:
            return row.text(column);
        case sqlite::ColumnType::blob:
        case sqlite::ColumnType::null:
            break;
    }
    return {};
}

}  // namespace

Result<Counts> Library::counts() {
    auto db = pool_.read();
    // DISTINCT counts skip nulls, so tracks without an album add to the first number but not to
    // the second.
    auto statement = db->cached(
        "SELECT (SELECT count(*) FROM tracks t JOIN sources s ON s.id = t.source_id"
        " WHERE t.available = 1 AND s.online = 1),"
        " (SELECT count(DISTINCT t.album_id) FROM tracks t JOIN sources s ON s.id = t.source_id"
        " WHERE t.available = 1 AND s.online = 1)");
    if (!statement) return std::unexpected(statement.error());
    auto counts = sqlite::first_row(**statement, [](sqlite::Row& row) {
        return Counts{.tracks = row.integer(0), .albums = row.integer(1)};
    });
    if (!counts) return std::unexpected(counts.error());
    // A SELECT made of two subqueries gives one row even for an empty library; the zero default
    // covers a result without a row.
    return counts->value_or(Counts{});
}

Result<std::vector<model::Genre>> Library::genres() {
    auto db = pool_.read();
    // The inner joins leave out genres that have no available track. The condition looks at the
    // track's own flag and not at whether its source is online, unlike the facets below.
    auto statement = db->cached(
        "SELECT g.id, g.name, count(DISTINCT t.id), count(DISTINCT t.album_id)"
        " FROM genres g JOIN track_genres tg ON tg.genre_id = g.id"
        " JOIN tracks t ON t.id = tg.track_id AND t.available = 1"
        " GROUP BY g.id ORDER BY g.name COLLATE NOCASE");
    if (!statement) return std::unexpected(statement.error());
    return sqlite::collect(**statement, [](sqlite::Row& row) {
        return model::Genre{.id = row.integer(0),
                            .name = row.text(1),
                            .trackCount = row.integer(2),
                            .albumCount = row.integer(3)};
    });
}

Result<model::Facets> Library::facets() {
    auto db = pool_.read();
    model::Facets facets;
    // The order must match kFacetQueries entry by entry, because the loop pairs them by index.
    // Swapping two entries here would put, say, labels into the folder list without any error.
    const std::array<std::vector<model::FacetValue>*, 6> lists = {
        &facets.sampleRates, &facets.bits,   &facets.years,
        &facets.genres,      &facets.labels, &facets.folders};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const FacetQuery& facet = kFacetQueries[i];
        // The first entry gives SELECT t.sample_rate, count(*) FROM tracks ... GROUP BY 1 ORDER BY
        // 1. Sorting happens on the stored values before they become text, so numeric rates come
        // as 44100, 96000, 192000, where sorting as text would put 192000 first. For folders the
        // value is the part before the first slash: "Rock/Live/1999" counts under "Rock". A track
        // with two genres counts once under each.
        const std::string sql =
            fmt::format("SELECT {}, count(*){}{} GROUP BY 1 ORDER BY {}", facet.value,
                        facet.from_where, facet.extra, facet.order);
        auto statement = db->cached(sql);
        if (!statement) return std::unexpected(statement.error());
        auto values = sqlite::collect(**statement, [](sqlite::Row& row) {
            return model::FacetValue{.value = facet_text(row, 0), .count = row.integer(1)};
        });
        if (!values) return std::unexpected(values.error());
        *lists[i] = std::move(*values);
    }
    return facets;
}

}  // namespace quillet::library
