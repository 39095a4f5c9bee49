#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/catalogue/connection.hpp"
#include "server/catalogue/scanned_file.hpp"

// Catalogue rows of one read file. Runs inside the open transaction of the scan's current batch
// on the writer connection; the caller rolls the transaction back on any error.
namespace quillet::catalogue {

// Writes the file's artwork row, its album (found or created by its group key), its track row
// (inserted, or rewritten in place under `existing_id`, keeping that row's id and added_at), its
// artist, composer and genre links and its search row. Returns the track id.
db::Result<std::int64_t> write_track(sqlite::Database& db, std::int64_t source_id,
                                     std::optional<std::int64_t> existing_id,
                                     const ScannedFile& parsed);

// One track's row of the full-text search index.
struct SearchRow {
    std::int64_t track_id;
    std::string title, artist, album, composer;
};

// Writes the tracks of one batch transaction as write_track does. Tracks of one album share
// their album, artists, genres and cover, and repeating an upsert that already ran in the same
// transaction with the same values would change nothing: each of those runs once per batch and its
// id is remembered. The links and search rows of the batch are written together by `finish`,
// which must run before the commit. Used by one thread; must not outlive the transaction.
class BatchWriter {
  public:
    // With `held_search_rows`, `finish` appends the batch's search rows there instead of writing
    // them: the caller indexes them later (see HeldScanUpkeep).
    BatchWriter(sqlite::Database& db, std::int64_t source_id,
                std::vector<SearchRow>* held_search_rows = nullptr)
        : db_(db), source_id_(source_id), held_search_rows_(held_search_rows) {}

    db::Result<std::int64_t> write_track(std::optional<std::int64_t> existing_id,
                                         const ScannedFile& parsed);
    // Writes the links and search rows of the tracks written so far (or holds the search rows).
    db::Result<void> finish();
    db::Result<std::int64_t> upsert_artist(std::string_view name,
                                           const std::optional<std::string>& sort_name,
                                           const std::optional<std::string>& mb_artist_id);

  private:
    // The writer's statements, each taken from the connection's cache once per batch.
    enum class Sql : std::size_t;
    static constexpr std::size_t kStatements = 8;
    db::Result<sqlite::Statement*> statement(Sql sql);
    template <class... Args>
    db::Result<void> run(Sql sql, const Args&... args);
    template <class... Args>
    db::Result<std::int64_t> fetch(Sql sql, const Args&... args);

    // The values of an album upsert besides its group key and time.
    using AlbumValues = std::tuple<std::string, std::optional<std::int64_t>,
                                   std::optional<std::int64_t>, std::optional<std::string>,
                                   std::optional<std::string>, std::optional<std::string>>;

    db::Result<std::int64_t> upsert_album(const std::string& group_key, AlbumValues values,
                                          std::int64_t now);
    db::Result<std::int64_t> upsert_genre(const std::string& name);
    db::Result<void> record_artwork(const ScannedFile& parsed);
    db::Result<void> link_artists(std::int64_t track_id, const formats::TrackTags& tags);
    db::Result<void> link_genres(std::int64_t track_id, const formats::TrackTags& tags);

    sqlite::Database& db_;
    std::int64_t source_id_;
    std::unordered_map<std::string, std::int64_t> artists_;  // by name and given values
    std::unordered_map<std::string, std::int64_t> genres_;   // by name as written
    // By group key: the values of the last upsert of that album and its id.
    std::unordered_map<std::string, std::pair<AlbumValues, std::int64_t>> albums_;
    std::unordered_set<std::string> artwork_;  // hashes recorded
    std::array<std::optional<sqlite::CachedStatement>, kStatements> statements_;

    // The search index keeps new terms in memory until its next savepoint, and every statement
    // that may abort halfway opens one: a search row written between track rows would make the
    // index write out a segment per track. Written together, the batch's rows make one.
    std::vector<SearchRow> search_rows_;
    std::vector<SearchRow>* held_search_rows_;

    // The batch's artist, composer and genre links, written together by `finish` with a few rows
    // per statement: one statement per link costs more than the link itself.
    struct ArtistLink {
        std::int64_t track_id;
        std::int64_t artist_id;
        const char* role;
        std::int64_t position;
    };
    struct GenreLink {
        std::int64_t track_id;
        std::int64_t genre_id;
    };
    std::vector<ArtistLink> artist_links_;
    std::vector<GenreLink> genre_links_;
};

// Writes the search rows, in order, replacing any row already indexed under one's track id.
db::Result<void> index_search_rows(sqlite::Database& db, std::span<const SearchRow> rows);

// Finds or creates the artist of that name (ASCII case does not count) and fills its sort name and
// MusicBrainz id where they are still empty. Returns the artist id.
db::Result<std::int64_t> upsert_artist(sqlite::Database& db, std::string_view name,
                                       const std::optional<std::string>& sort_name,
                                       const std::optional<std::string>& mb_artist_id);

// The album a track belongs to: its title and the key that groups its tracks.
struct AlbumIdentity {
    std::string title;
    std::string group_key;
};

// With an album artist, tracks of one title share an album wherever they lie; without one, only
// within one folder. Both the title and the artist are compared with Unicode lower-casing.
AlbumIdentity album_identity(const ScannedFile& parsed);

// Milliseconds of `total_samples` at `sample_rate`, rounded half away from zero; 0 at rate 0.
std::int64_t duration_ms(std::uint64_t total_samples, std::uint32_t sample_rate);

}  // namespace quillet::catalogue
