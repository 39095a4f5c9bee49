#include <memory>
#include <string>
#include <vector>

#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

Result<model::TrackPage> Library::tracks(const model::ListQuery& list) {
    // Every page of a list shares its total, kept while the catalogue stays as it was.
    const auto settled = pool_.settled_generation();
    auto db = pool_.read();
    // One snapshot for the total and the page, so that a scan committing between them cannot
    // make them disagree.
    auto snapshot = sqlite::Transaction::begin(*db);
    if (!snapshot) return std::unexpected(snapshot.error());
    auto where = query::filters(list);
    const auto window = query::page_window(list);
    const std::string counting =
        "SELECT count(*) FROM tracks t JOIN sources s ON s.id = t.source_id "
        "LEFT JOIN albums al ON al.id = t.album_id" +
        where.text;
    const std::string key = statement_key(counting, where.values);
    const auto kept_total = settled ? track_totals_.find(key, *settled) : nullptr;

    std::vector<sqlite::Value> page_values = where.values;
    page_values.emplace_back(window.limit);
    page_values.emplace_back(window.offset);
    // With the default filters the total and the page each read the whole tracks table: no index
    // holds availability, and no sort key but the added time has an index.
    const std::string sql = std::string(query::TRACK_ID_SELECT) + where.text + " ORDER BY " +
                            query::track_order(list) + " LIMIT ? OFFSET ?";
    auto items = query::query_track_page(*db, sql, page_values);
    if (!items) return std::unexpected(items.error());

    // The page's read fixed the snapshot: with no write between the two settled generations, it
    // shows the catalogue as it was at the first, as the kept total does.
    if (kept_total && pool_.settled_generation() == settled) {
        return model::TrackPage{.total = *kept_total, .items = std::move(*items)};
    }
    auto total = query::count(*db, counting, where.values);
    if (!total) return std::unexpected(total.error());
    if (settled && pool_.settled_generation() == settled) {
        track_totals_.keep(key, *settled, std::make_shared<const std::int64_t>(*total));
    }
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
