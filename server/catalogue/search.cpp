#include <algorithm>

#include "core/text/unicode.hpp"
#include "server/catalogue/album_query.hpp"
#include "server/catalogue/artist_query.hpp"
#include "server/catalogue/count_query.hpp"
#include "server/catalogue/library.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {

namespace {

// The text as one FTS5 string, so none of its characters act as query syntax.
std::string fts_phrase(std::string_view text) {
    std::string phrase = "\"";
    for (char c : text) {
        if (c == '"') phrase += '"';
        phrase += c;
    }
    phrase += '"';
    return phrase;
}

// Each list first picks the ids of its page, then reads the full rows of those alone.

// The trigram index needs three characters; shorter texts, and texts it cannot be asked for, are
// matched over every track.
std::string tracks_by_substring(const query::SubstringSearch& search) {
    return " WHERE (" + search.condition("t.title", "?1") + " OR " +
           search.condition("t.artist_display", "?1") +
           ") AND t.available = 1 ORDER BY t.title COLLATE NOCASE LIMIT ?2";
}
constexpr std::string_view kTracksByIndex =
    " WHERE t.id IN (SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?1)"
    " AND t.available = 1 ORDER BY t.title COLLATE NOCASE LIMIT ?2";
// The albums whose title or artist matches, before any of their tracks is looked at; then those
// with an available track. Equal titles follow in id order, as grouping by album id gives them.
std::string album_ids_matching(const query::SubstringSearch& search) {
    return "WITH matched AS MATERIALIZED (SELECT al.id, al.title FROM albums al"
           " LEFT JOIN artists aa ON aa.id = al.album_artist_id WHERE " +
           search.condition("al.title", "?1") + " OR " + search.condition("aa.name", "?1") +
           ") SELECT m.id FROM matched m WHERE EXISTS (SELECT 1 FROM tracks t JOIN sources s"
           " ON s.id = t.source_id WHERE t.album_id = m.id AND t.available = 1)"
           " ORDER BY m.title COLLATE NOCASE, m.id LIMIT ?2";
}
std::string artist_ids_matching(const query::SubstringSearch& search) {
    return "SELECT a.id FROM artists a WHERE (" + search.condition("a.name", "?1") + " OR " +
           search.condition("a.sort_name", "?1") +
           ") AND EXISTS (SELECT 1 FROM track_artists ta WHERE ta.artist_id = a.id AND ta.role = "
           "'artist') ORDER BY a.name COLLATE NOCASE LIMIT ?2";
}

}  // namespace

Result<model::SearchResult> Library::search(std::string_view text, std::int64_t limit) {
    text = text::trim(text);
    if (text.empty()) return model::SearchResult{};
    limit = std::clamp<std::int64_t>(limit, 1, 200);
    const query::SubstringSearch search(text);

    auto db = pool_.read();
    // One snapshot for the three lists and the rows of their pages.
    auto snapshot = sqlite::Transaction::begin(*db);
    if (!snapshot) return std::unexpected(snapshot.error());
    const bool by_index = search.full_text_allowed() && query::character_count(text) > 2;
    const std::vector<sqlite::Value> track_values{by_index ? fts_phrase(text) : search.value(),
                                                  limit};
    auto tracks = query::query_track_page(
        *db,
        std::string(query::TRACK_ID_SELECT) +
            (by_index ? std::string(kTracksByIndex) : tracks_by_substring(search)),
        track_values);
    if (!tracks) return std::unexpected(tracks.error());

    const std::vector<sqlite::Value> values{search.value(), limit};
    auto album_ids = query::query_ids(*db, album_ids_matching(search), values);
    if (!album_ids) return std::unexpected(album_ids.error());
    auto albums = query::albums_in_order(*db, *album_ids, "t.available = 1", {});
    if (!albums) return std::unexpected(albums.error());
    auto artist_ids = query::query_ids(*db, artist_ids_matching(search), values);
    if (!artist_ids) return std::unexpected(artist_ids.error());
    auto artists = query::artists_in_order(*db, *artist_ids);
    if (!artists) return std::unexpected(artists.error());
    return model::SearchResult{
        .tracks = std::move(*tracks), .albums = std::move(*albums), .artists = std::move(*artists)};
}

}  // namespace quillet::catalogue
