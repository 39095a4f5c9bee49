/*
 * Searches tracks, albums and artists for one piece of text and returns the three lists together.
 * Tracks go through the full-text index when the text is long enough and through LIKE otherwise,
 * while albums and artists are matched by LIKE at any length.
 */
#include <algorithm>

#include "server/core/text/unicode.hpp"
#include "server/library/catalogue/album_query.hpp"
#include "server/library/catalogue/artist_query.hpp"
#include "server/library/catalogue/library.hpp"
#include "server/library/catalogue/list_filters.hpp"
#include "server/library/catalogue/track_query.hpp"

namespace quillet::library {

namespace {

// The text as one FTS5 string, so none of its characters act as query syntax.
std::string fts_phrase(std::string_view text) {
    std::string phrase = "\"";
    for (char c : text) {
        // A quote inside an FTS5 string is written twice, so say "hi" becomes "say ""hi""".
        if (c == '"') phrase += '"';
        phrase += c;
    }
    phrase += '"';
    return phrase;
}

// The trigram index needs three characters; shorter texts are matched by LIKE.
constexpr std::string_view kTracksByLike =
    " WHERE (t.title LIKE ?1 ESCAPE '\\' OR t.artist_display LIKE ?1 ESCAPE '\\')"
    " AND t.available = 1 ORDER BY t.title COLLATE NOCASE LIMIT ?2";
// The rowids of the index are used as track ids, so the two must stay equal.
constexpr std::string_view kTracksByIndex =
    " WHERE t.id IN (SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?1)"
    " AND t.available = 1 ORDER BY t.title COLLATE NOCASE LIMIT ?2";
// ?1 is used twice but bound once. The doubled backslash reaches SQLite as one, the escape
// character the pattern has to use.
constexpr std::string_view kAlbums =
    " WHERE (al.title LIKE ?1 ESCAPE '\\' OR aa.name LIKE ?1 ESCAPE '\\') AND t.available = 1"
    " GROUP BY al.id ORDER BY al.title COLLATE NOCASE LIMIT ?2";
// Requires a credit as track artist; heading an album is not enough here.
constexpr std::string_view kArtists =
    " WHERE (a.name LIKE ?1 ESCAPE '\\' OR a.sort_name LIKE ?1 ESCAPE '\\')"
    " AND EXISTS (SELECT 1 FROM track_artists ta WHERE ta.artist_id = a.id AND ta.role = "
    "'artist') ORDER BY a.name COLLATE NOCASE LIMIT ?2";

}  // namespace

Result<model::SearchResult> Library::search(std::string_view text, std::int64_t limit) {
    text = text::trim(text);
    if (text.empty()) return model::SearchResult{};
    // The limit holds for each list separately: 0 becomes 1, 1000 becomes 200, and a full result
    // can then carry 600 entries.
    limit = std::clamp<std::int64_t>(limit, 1, 200);
    const std::string pattern = query::like_pattern(text);

    auto db = pool_.read();
    const bool short_text = query::character_count(text) <= 2;
    // The bound value and the SQL must be chosen by the same flag, as one statement expects a LIKE
    // pattern and the other an FTS5 phrase. "U2" has two characters and takes the LIKE path;
    // "abba" takes the index.
    const std::vector<sqlite::Value> track_values{short_text ? pattern : fts_phrase(text), limit};
    auto tracks = query::query_tracks(
        *db,
        std::string(query::TRACK_SELECT) + std::string(short_text ? kTracksByLike : kTracksByIndex),
        track_values);
    if (!tracks) return std::unexpected(tracks.error());

    const std::vector<sqlite::Value> values{pattern, limit};
    auto albums =
        query::query_albums(*db, std::string(query::ALBUM_SELECT) + std::string(kAlbums), values);
    if (!albums) return std::unexpected(albums.error());
    auto artists = query::query_artists(
        *db, std::string(query::ARTIST_SELECT) + std::string(kArtists), values);
    if (!artists) return std::unexpected(artists.error());
    return model::SearchResult{
        .tracks = std::move(*tracks), .albums = std::move(*albums), .artists = std::move(*artists)};
}

}  // namespace quillet::library
