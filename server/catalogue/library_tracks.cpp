#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

Result<model::TrackPage> Library::tracks(const model::ListQuery& list) {
    auto db = pool_.read();
    // One snapshot for the total and the page, so that a scan committing between them cannot
    // make them disagree.
    auto snapshot = sqlite::Transaction::begin(*db);
    if (!snapshot) return std::unexpected(snapshot.error());
    auto where = query::filters(list);
    const auto window = query::page_window(list);

    auto total = query::count(*db,
                              "SELECT count(*) FROM tracks t JOIN sources s ON s.id = t.source_id "
                              "LEFT JOIN albums al ON al.id = t.album_id" +
                                  where.text,
                              where.values);
    if (!total) return std::unexpected(total.error());

    where.values.emplace_back(window.limit);
    where.values.emplace_back(window.offset);
    // With the default filters the total and the page each read the whole tracks table: no index
    // holds availability, and no sort key but the added time has an index.
    const std::string sql = std::string(query::TRACK_ID_SELECT) + where.text + " ORDER BY " +
                            query::track_order(list) + " LIMIT ? OFFSET ?";
    auto items = query::query_track_page(*db, sql, where.values);
    if (!items) return std::unexpected(items.error());
    return model::TrackPage{.total = *total, .items = std::move(*items)};
}

Result<std::optional<model::Track>> Library::track(std::int64_t id) {
    auto db = pool_.read();
    const std::vector<sqlite::Value> values{id};
    auto tracks =
        query::query_tracks(*db, std::string(query::TRACK_SELECT) + " WHERE t.id = ?", values);
    if (!tracks) return std::unexpected(tracks.error());
    if (tracks->empty()) return std::nullopt;
    return std::move(tracks->back());
}

Result<std::vector<model::Track>> Library::tracks_by_ids(std::span<const std::int64_t> ids) {
    auto db = pool_.read();
    return query::tracks_in_order(*db, ids);
}

}  // namespace quillet::catalogue
