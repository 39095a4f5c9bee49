#include <memory>
#include <string>
#include <vector>

#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

// The first page asked of a list at a generation is read with its own limit, and its total
// counted and kept. A second page of the same list reads the list's whole order once, with the
// same statement and no limit, and keeps it: the same plan orders ties the same way, so every
// page is then a slice of it, and the total its length.
Result<model::TrackPage> Library::tracks(const model::ListQuery& list) {
    const auto settled = pool_.settled_generation();
    auto db = pool_.read();
    // One snapshot for the total and the page, so that a scan committing between them cannot
    // make them disagree.
    auto snapshot = sqlite::Transaction::begin(*db);
    if (!snapshot) return std::unexpected(snapshot.error());
    // After a read has fixed the snapshot: with no write between the two settled generations, it
    // shows the catalogue as it was at the first, as what was kept under it does.
    const auto unchanged = [&] { return settled && pool_.settled_generation() == settled; };
    auto where = query::filters(list);
    const auto window = query::page_window(list);
    const std::string counting =
        "SELECT count(*) FROM tracks t JOIN sources s ON s.id = t.source_id "
        "LEFT JOIN albums al ON al.id = t.album_id" +
        where.text;
    // With the default filters the total and the page each read the whole tracks table: no index
    // holds availability, and no sort key but the added time has an index.
    const std::string sql = std::string(query::TRACK_ID_SELECT) + where.text + " ORDER BY " +
                            query::track_order(list) + " LIMIT ? OFFSET ?";
    const auto windowed = [&](std::int64_t limit, std::int64_t offset) {
        std::vector<sqlite::Value> values = where.values;
        values.emplace_back(limit);
        values.emplace_back(offset);
        return values;
    };
    const std::string total_key = statement_key(counting, where.values);
    const std::string order_key = statement_key(sql, where.values);
    const auto kept_total = settled ? track_totals_.find(total_key, *settled) : nullptr;
    auto order = settled ? track_orders_.find(order_key, *settled) : nullptr;

    if (order) {
        auto items = query::tracks_in_order(*db, query::page_of(*order, window));
        if (!items) return std::unexpected(items.error());
        if (unchanged()) {
            return model::TrackPage{.total = static_cast<std::int64_t>(order->size()),
                                    .items = std::move(*items)};
        }
    } else if (kept_total) {
        auto ids = query::query_ids(*db, sql, windowed(-1, 0));
        if (!ids) return std::unexpected(ids.error());
        order = std::make_shared<const std::vector<std::int64_t>>(std::move(*ids));
        if (unchanged()) track_orders_.keep(order_key, *settled, order);
        auto items = query::tracks_in_order(*db, query::page_of(*order, window));
        if (!items) return std::unexpected(items.error());
        return model::TrackPage{.total = static_cast<std::int64_t>(order->size()),
                                .items = std::move(*items)};
    }

    auto items = query::query_track_page(*db, sql, windowed(window.limit, window.offset));
    if (!items) return std::unexpected(items.error());
    if (kept_total && unchanged()) {
        return model::TrackPage{.total = *kept_total, .items = std::move(*items)};
    }
    auto total = query::count(*db, counting, where.values);
    if (!total) return std::unexpected(total.error());
    if (unchanged()) {
        track_totals_.keep(total_key, *settled, std::make_shared<const std::int64_t>(*total));
    }
    return model::TrackPage{.total = *total, .items = std::move(*items)};
}

Result<std::optional<model::Track>> Library::track(std::int64_t id) {
    auto db = pool_.read();
    return query::track_by_id(*db, id);
}

Result<std::vector<model::Track>> Library::tracks_by_ids(std::span<const std::int64_t> ids) {
    auto db = pool_.read();
    return query::tracks_in_order(*db, ids);
}

}  // namespace quillet::catalogue
