/*
 * Keeps and looks up release ids, credits text, about texts and artist ids for albums and artists.
 * Lookups borrow a reader connection through read_first and map at most one row; stores borrow the
 * writer and hand a single statement to run, with no transaction opened here. Both helpers fetch a
 * cached statement, bind, then execute, and return the first failure as the error. link_artists
 * works differently: it holds the writer across many lookups and turns failures into empty ids.
 */
#include "server/catalogue/library.hpp"

namespace quillet::catalogue {

namespace {

// Binds `args` in the order given, so they must follow the numbering of the placeholders in `sql`.
// The caller passes its own guard, which lets link_artists update on the connection it already
// holds.
template <class... Args>
Result<void> run(db::Pool::Guard& db, const char* sql, const Args&... args) {
    auto statement = db->cached(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_all(args...); !bound) return bound;
    return (*statement)->run();
}

// The first row of a query on a reader connection, mapped.
template <class Map, class... Args>
auto read_first(db::Pool& pool, const char* sql, Map&& map, const Args&... args)
    -> Result<std::optional<std::invoke_result_t<Map&, sqlite::Row&>>> {
    // The row is mapped while this guard still holds the connection that the statement belongs to.
    // A failure comes back as unexpected, a query without rows as an empty optional.
    auto db = pool.read();
    auto statement = db->cached(sql);
    if (!statement) return std::unexpected(statement.error());
    if (auto bound = (*statement)->bind_all(args...); !bound) return std::unexpected(bound.error());
    return sqlite::first_row(**statement, map);
}

}  // namespace

Result<void> Library::set_album_release_id(std::int64_t album_id, std::string_view release_id) {
    auto db = pool_.write();
    return run(db, "UPDATE albums SET mb_album_id = ? WHERE id = ?", release_id, album_id);
}

Result<std::optional<std::string>> Library::album_release_id(std::int64_t album_id) {
    auto id = read_first(
        pool_, "SELECT mb_album_id FROM albums WHERE id = ?",
        [](sqlite::Row& row) { return row.optional_text(0); }, album_id);
    if (!id) return std::unexpected(id.error());
    // `id` holds an optional inside an optional: the outer is empty when there is no such album,
    // the inner when the column is NULL. Both come out as nullopt here.
    return id->value_or(std::nullopt);
}

Result<std::optional<std::string>> Library::album_credits_text(std::int64_t album_id) {
    return read_first(
        pool_, "SELECT data FROM album_credits WHERE album_id = ?",
        [](sqlite::Row& row) { return row.text(0); }, album_id);
}

Result<void> Library::store_album_credits(std::int64_t album_id, std::string_view release_id,
                                          std::int64_t fetched_at, std::string_view data) {
    auto db = pool_.write();
    // An album keeps one row: a second store replaces the release id, time and data together, so
    // they stay from the same fetch.
    return run(db,
               "INSERT INTO album_credits (album_id, release_id, fetched_at, data) "
               "VALUES (?, ?, ?, ?) ON CONFLICT (album_id) DO UPDATE SET "
               "release_id = excluded.release_id, fetched_at = excluded.fetched_at, "
               "data = excluded.data",
               album_id, release_id, fetched_at, data);
}

Result<std::optional<StoredRecord>> Library::artist_about_row(std::int64_t artist_id,
                                                              std::string_view lang) {
    return read_first(
        pool_, "SELECT fetched_at, data FROM artist_about WHERE artist_id = ? AND lang = ?",
        [](sqlite::Row& row) {
            return StoredRecord{.fetched_at = row.integer(0), .data = row.text(1)};
        },
        artist_id, lang);
}

Result<void> Library::store_artist_about(std::int64_t artist_id, std::string_view lang,
                                         std::int64_t fetched_at, std::string_view data) {
    auto db = pool_.write();
    // The conflict key is the pair, so storing "en" and then "de" leaves two rows, while storing
    // "en" twice leaves the later one.
    return run(db,
               "INSERT INTO artist_about (artist_id, lang, fetched_at, data) VALUES (?, ?, ?, ?) "
               "ON CONFLICT (artist_id, lang) DO UPDATE SET fetched_at = excluded.fetched_at, "
               "data = excluded.data",
               artist_id, lang, fetched_at, data);
}

Result<std::optional<ArtistIdentity>> Library::artist_identity(std::int64_t artist_id) {
    return read_first(
        pool_, "SELECT name, mb_artist_id FROM artists WHERE id = ?",
        [](sqlite::Row& row) {
            return ArtistIdentity{.name = row.text(0), .mb_artist_id = row.optional_text(1)};
        },
        artist_id);
}

Result<void> Library::set_artist_mbid_if_unset(std::int64_t artist_id, std::string_view mbid,
                                               std::optional<std::string_view> replacing) {
    auto db = pool_.write();
    // With no `replacing`, ?3 is NULL and the comparison with it is never true in SQL, so only an
    // unset id is filled. A row that holds some other id is left alone, and the call still
    // succeeds.
    return run(db,
               "UPDATE artists SET mb_artist_id = ?1 WHERE id = ?2 AND (mb_artist_id IS NULL OR "
               "mb_artist_id = ?3)",
               mbid, artist_id, replacing);
}

std::vector<std::optional<std::int64_t>> Library::link_artists(
    std::span<const CreditedName> names) {
    auto db = pool_.write();
    // Gives the first matching id, or nullopt on no match or failure. The statement is cached and
    // stepped only once, so it is reset before returning to end the read and be ready for the next
    // name.
    const auto first_id = [&](const char* sql,
                              std::string_view value) -> std::optional<std::int64_t> {
        auto statement = db->cached(sql);
        if (!statement) return std::nullopt;
        std::optional<std::int64_t> id;
        if ((*statement)->bind_all(value)) {
            if (auto stepped = (*statement)->step(); stepped && *stepped) {
                auto row = (*statement)->row();
                id = row.integer(0);
                // A column read can fail after the step succeeded; the value is then discarded.
                if (!row.status()) id.reset();
            }
        }
        (*statement)->reset();
        return id;
    };
    std::vector<std::optional<std::int64_t>> out;
    out.reserve(names.size());
    for (const auto& name : names) {
        std::optional<std::int64_t> id;
        // The id is tried before the name because it is the stronger match. If "A" is found by
        // name and given id X, a later "B" with X finds the same artist here, since lookups and
        // updates share the connection.
        if (name.mbid) id = first_id("SELECT id FROM artists WHERE mb_artist_id = ?", *name.mbid);
        if (!id) id = first_id("SELECT id FROM artists WHERE name = ? COLLATE NOCASE", name.name);
        // Fills the id of an artist found by name, without overwriting one already set. The result
        // is ignored because the link holds even if this update fails.
        if (id && name.mbid) {
            (void)run(db,
                      "UPDATE artists SET mb_artist_id = ? WHERE id = ? AND mb_artist_id IS NULL",
                      *name.mbid, *id);
        }
        // Pushed for unmatched names too, so that out[i] belongs to names[i].
        out.push_back(id);
    }
    return out;
}

}  // namespace quillet::catalogue
