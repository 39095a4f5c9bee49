#include "server/catalogue/scan_finalize.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "server/catalogue/row_writer.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {

namespace {

// Per album grouped by folder: how many distinct primary artists its tracks have, and the
// smallest of them. Albums whose tracks have no primary artist do not appear. The joins run in
// the order written (CROSS JOIN): from the few folder-keyed albums to their tracks and links by
// index, where SQLite would otherwise start from every link of the catalogue.
constexpr std::string_view kFolderAlbumArtists =
    "SELECT al.id, count(DISTINCT ta.artist_id), min(ta.artist_id) FROM albums al "
    "CROSS JOIN tracks t ON t.album_id = al.id "
    "CROSS JOIN track_artists ta ON ta.track_id = t.id AND ta.role = 'artist' "
    "AND ta.position = 0 "
    "WHERE al.group_key LIKE '%' || char(31) || 'folder:%' GROUP BY al.id";

// The cover most of an album's tracks carry (the smaller hash on a tie), or none when no track has
// one. Every track row counts, available or not. Rows that already hold it are left alone.
constexpr std::string_view kAlbumCovers =
    "WITH counted AS (SELECT album_id, artwork_hash AS hash, count(*) AS n FROM tracks "
    "WHERE album_id IS NOT NULL GROUP BY album_id, artwork_hash), "
    "ranked AS (SELECT album_id, hash, row_number() OVER (PARTITION BY album_id "
    "ORDER BY hash IS NULL, n DESC, hash) AS pick FROM counted) "
    "UPDATE albums SET artwork_hash = ranked.hash FROM ranked "
    "WHERE ranked.pick = 1 AND ranked.album_id = albums.id "
    "AND albums.artwork_hash IS NOT ranked.hash";

// Albums first, so that an album artist whose album goes goes too.
constexpr std::string_view kOrphans[] = {
    "DELETE FROM albums WHERE id NOT IN (SELECT album_id FROM tracks WHERE album_id IS NOT NULL)",
    "DELETE FROM artists WHERE id NOT IN (SELECT artist_id FROM track_artists) "
    "AND id NOT IN (SELECT album_artist_id FROM albums WHERE album_artist_id IS NOT NULL)",
    "DELETE FROM genres WHERE id NOT IN (SELECT genre_id FROM track_genres)",
};

struct FolderAlbum {
    std::int64_t id;
    std::int64_t artists;
    std::int64_t smallest_artist;
};

db::Result<void> settle_folder_album_artists(sqlite::Database& db) {
    auto statement = db.cached(kFolderAlbumArtists);
    if (!statement) return std::unexpected(statement.error());
    // Every row is read before any album changes.
    auto albums = sqlite::collect(**statement, [](sqlite::Row& row) {
        return FolderAlbum{row.integer(0), row.integer(1), row.integer(2)};
    });
    if (!albums) return std::unexpected(albums.error());
    std::optional<std::int64_t> various;
    for (const auto& album : *albums) {
        std::int64_t artist = album.smallest_artist;
        if (album.artists != 1) {
            if (!various) {
                auto found = upsert_artist(db, "Various Artists", std::nullopt, std::nullopt);
                if (!found) return std::unexpected(found.error());
                various = *found;
            }
            artist = *various;
        }
        auto set = execute(db,
                           "UPDATE albums SET album_artist_id = ? WHERE id = ? "
                           "AND album_artist_id IS NOT ?",
                           artist, album.id, artist);
        if (!set) return set;
    }
    return {};
}

}  // namespace

db::Result<void> finalize(sqlite::Database& db) {
    if (auto settled = settle_folder_album_artists(db); !settled) return settled;
    if (auto covers = execute(db, kAlbumCovers); !covers) return covers;
    for (const auto sql : kOrphans) {
        if (auto removed = execute(db, sql); !removed) return removed;
    }
    return {};
}

}  // namespace quillet::catalogue
