#include "server/catalogue/track_as_written.hpp"

#include "server/catalogue/row_writer.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

Result<std::optional<model::Track>> track_as_written(Library& library, std::int64_t source_id,
                                                     std::int64_t track_id,
                                                     const ScannedFile& file) {
    auto db = library.pool().write();
    // Never committed: dropped, it rolls the rows back.
    auto transaction = sqlite::Transaction::begin(*db);
    if (!transaction) return std::unexpected(transaction.error());
    if (auto written = write_track(*db, source_id, track_id, file); !written) {
        return std::unexpected(written.error());
    }
    return query::track_by_id(*db, track_id);
}

}  // namespace quillet::catalogue
