#include "server/catalogue/track_as_written.hpp"

#include <vector>

#include "server/catalogue/row_writer.hpp"
#include "server/catalogue/scan_finalize.hpp"
#include "server/catalogue/statements.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

namespace {

db::Result<bool> stored(sqlite::Database& db, std::string_view sql, std::int64_t id) {
    auto count = fetch_integer(db, sql, id);
    if (!count) return std::unexpected(count.error());
    return *count > 0;
}

// The rows written for the record are gone again: an artist or album that only they created has
// no id, and the record names it without one (the artist in its artist text, the album by its
// title alone).
db::Result<void> drop_unstored_references(sqlite::Database& db, model::Track& track) {
    std::vector<model::ArtistRef> kept;
    for (auto& artist : track.artists) {
        auto known = stored(db, "SELECT count(*) FROM artists WHERE id = ?", artist.id);
        if (!known) return std::unexpected(known.error());
        if (*known) kept.push_back(std::move(artist));
    }
    track.artists = std::move(kept);
    if (track.albumId) {
        auto known = stored(db, "SELECT count(*) FROM albums WHERE id = ?", *track.albumId);
        if (!known) return std::unexpected(known.error());
        if (!*known) track.albumId.reset();
    }
    return {};
}

}  // namespace

Result<std::optional<model::Track>> track_as_written(Library& library, std::int64_t source_id,
                                                     std::int64_t track_id,
                                                     const ScannedFile& file) {
    auto db = library.pool().write();
    std::optional<model::Track> track;
    {
        // Never committed: dropped, it rolls the rows back.
        auto transaction = sqlite::Transaction::begin(*db);
        if (!transaction) return std::unexpected(transaction.error());
        if (auto written = write_track(*db, source_id, track_id, file); !written) {
            return std::unexpected(written.error());
        }
        // What the scan's end settles for its albums (their artist and cover) shows in the record.
        if (auto settled = finalize(*db); !settled) return std::unexpected(settled.error());
        auto read = query::track_by_id(*db, track_id);
        if (!read) return std::unexpected(read.error());
        track = std::move(*read);
    }
    if (track) {
        if (auto kept = drop_unstored_references(*db, *track); !kept) {
            return std::unexpected(kept.error());
        }
    }
    return track;
}

}  // namespace quillet::catalogue
