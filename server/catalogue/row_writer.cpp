/*
 * Turns one scanned file at a time into catalogue rows through prepared SQLite statements. Writing
 * a track first settles the rows it points to (artwork, album artist, album), then inserts or
 * updates the track, and last queues its links and search row under the track's id. The queues
 * reach the database only in `finish`, in multi-row statements, so a batch is complete only after
 * that call. Ids of artists, genres and albums, and the hashes of recorded artwork, are remembered
 * in the writer, which lets tracks that share them skip the repeated SQL.
 */
#include "server/catalogue/row_writer.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>
#include <vector>

#include "core/text/hex.hpp"
#include "core/text/unicode.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {

// Each value is an index into both `kStatementTexts` and `statements_`, so a new entry needs its
// text at the same place in the array and `kStatements` raised with it.
enum class BatchWriter::Sql : std::size_t {
    insert_track,
    update_track,
    upsert_album,
    upsert_artist,
    upsert_genre,
    record_artwork,
    unlink_artists,
    unlink_genres,
};

namespace {

// The first 31 columns stand in the same order as in `kUpdateTrack`, because `write_track` binds
// both statements with one list. Only the 32nd placeholder differs: `added_at` here, the row's id
// there.
constexpr std::string_view kInsertTrack =
    "INSERT INTO tracks (source_id, rel_path, folder, file_name, size, mtime, title, "
    "artist_display, composer, track_no, disc_no, year, duration_ms, sample_rate, bits, channels, "
    "total_samples, flac_md5, stream_info, audio_offset, rg_track_gain, rg_track_peak, "
    "rg_album_gain, rg_album_peak, mb_track_id, album_id, artwork_hash, tags_incomplete, "
    "metadata_damaged, format, cover_waiting, added_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?)";

// `added_at` is left out of the assignments, so a rewritten track keeps the time it was first
// added, while `available = 1` marks it as present again.
constexpr std::string_view kUpdateTrack =
    "UPDATE tracks SET source_id = ?, rel_path = ?, folder = ?, file_name = ?, size = ?, "
    "mtime = ?, title = ?, artist_display = ?, composer = ?, track_no = ?, disc_no = ?, year = ?, "
    "duration_ms = ?, sample_rate = ?, bits = ?, channels = ?, total_samples = ?, flac_md5 = ?, "
    "stream_info = ?, audio_offset = ?, rg_track_gain = ?, rg_track_peak = ?, rg_album_gain = ?, "
    "rg_album_peak = ?, mb_track_id = ?, album_id = ?, artwork_hash = ?, tags_incomplete = ?, "
    "metadata_damaged = ?, format = ?, cover_waiting = ?, available = 1 WHERE id = ?";

// A later file can fill an album's empty year, label, MusicBrainz id and cover, and set its album
// artist; it never renames the album.
constexpr std::string_view kUpsertAlbum =
    "INSERT INTO albums (group_key, title, album_artist_id, year, label, mb_album_id, "
    "artwork_hash, added_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
    "ON CONFLICT(group_key) DO UPDATE SET "
    "album_artist_id = coalesce(excluded.album_artist_id, albums.album_artist_id), "
    "year = coalesce(albums.year, excluded.year), "
    "label = coalesce(albums.label, excluded.label), "
    "mb_album_id = coalesce(albums.mb_album_id, excluded.mb_album_id), "
    "artwork_hash = coalesce(albums.artwork_hash, excluded.artwork_hash) "
    "RETURNING id";

// The stored value comes first in each coalesce: a sort name or MusicBrainz id that is already set
// stays, even when a later file gives a different one.
constexpr std::string_view kUpsertArtist =
    "INSERT INTO artists (name, sort_name, mb_artist_id) VALUES (?, ?, ?) "
    "ON CONFLICT(name) DO UPDATE SET "
    "sort_name = coalesce(artists.sort_name, excluded.sort_name), "
    "mb_artist_id = coalesce(artists.mb_artist_id, excluded.mb_artist_id) "
    "RETURNING id";

// The stored spelling of a genre stays; the no-op update makes RETURNING give the row's id.
constexpr std::string_view kUpsertGenre =
    "INSERT INTO genres (name) VALUES (?) ON CONFLICT(name) DO UPDATE SET name = genres.name "
    "RETURNING id";

// Ends at VALUES because `insert_rows` appends the placeholder groups. The column order must match
// the offsets bound in `finish`. With OR IGNORE, a link that breaks a uniqueness rule is skipped
// and the other rows of the same statement still go in.
constexpr std::string_view kLinkArtists =
    "INSERT OR IGNORE INTO track_artists (track_id, artist_id, role, position) VALUES ";
constexpr std::string_view kLinkGenres =
    "INSERT OR IGNORE INTO track_genres (track_id, genre_id) VALUES ";

// Listed in the order of `BatchWriter::Sql`. Swapping two entries would still compile and would
// run the wrong statement, since only the number of entries is checked.
constexpr std::string_view kStatementTexts[] = {
    kInsertTrack,
    kUpdateTrack,
    kUpsertAlbum,
    kUpsertArtist,
    kUpsertGenre,
    "INSERT OR IGNORE INTO artwork (hash, origin, width, height) VALUES (?, ?, ?, ?)",
    "DELETE FROM track_artists WHERE track_id = ?",
    "DELETE FROM track_genres WHERE track_id = ?",
};

// The separator is added only once the output holds text, so an empty name at the front leaves no
// separator: "" and "Ann" give "Ann", while "Ann" and "Bob" with "; " give "Ann; Bob".
std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

// "Rock/Live" gives "Live"; a folder without a slash is returned whole.
std::string last_component(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// The '=' keeps a missing value apart from an empty one: missing adds only the zero byte, empty
// adds the zero byte and '='. Without it both would give the same key, and an upsert that carries
// different values could be skipped.
void append_optional(std::string& key, const std::optional<std::string>& value) {
    key += '\0';
    if (value) key += '=' + *value;
}

// Inserts `rows` in order with `head` followed by the placeholders of a few rows per statement,
// `bind(statement, first_placeholder, row)` binding each row's `width` values. Row counts are
// powers of two up to 64, so a batch needs few statements and the cache few texts.
template <class Row, class Bind>
db::Result<void> insert_rows(sqlite::Database& db, std::string_view head, int width,
                             const std::vector<Row>& rows, Bind bind) {
    // Builds one placeholder group, for example "(?, ?)" for a width of 2. `width` must equal the
    // number of values `bind` sets for a row.
    std::string one_row = "(?";
    for (int i = 1; i < width; ++i)
        one_row += ", ?";
    one_row += ')';
    for (std::size_t first = 0; first < rows.size();) {
        // Takes the largest power of two that still fits the rows left: 100 rows go out as 64, 32
        // and 4. The halving ends at 1 at the latest, since the outer loop runs only while a row
        // is left.
        std::size_t count = 64;
        while (count > rows.size() - first)
            count /= 2;
        std::string sql(head);
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) sql += ", ";
            sql += one_row;
        }
        auto cached = db.cached(sql);
        if (!cached) return std::unexpected(cached.error());
        sqlite::Statement& statement = **cached;
        // The cached statement may have run before with the same text, and SQLite refuses new
        // bindings on a statement that has been stepped and not reset.
        statement.reset();
        db::Result<void> done;
        for (std::size_t i = 0; i < count && done; ++i) {
            // SQLite numbers placeholders from 1, so with a width of 4 the row at index 2 starts
            // at 2 * 4 + 1 = 9.
            done = bind(statement, static_cast<int>(i) * width + 1, rows[first + i]);
        }
        if (done) done = statement.run();
        // Reset comes before the error check, so a failed statement does not go back to the cache
        // still active.
        statement.reset();
        if (!done) return done;
        first += count;
    }
    return {};
}

}  // namespace

// The title falls back from the album tag to the last folder name, then to a fixed text for an
// untagged file with no folder. The key is built from whichever title was chosen.
AlbumIdentity album_identity(const ScannedFile& parsed) {
    AlbumIdentity album;
    if (parsed.tags.album) {
        album.title = *parsed.tags.album;
    } else if (!parsed.folder.empty()) {
        album.title = last_component(parsed.folder);
    } else {
        album.title = "Unknown Album";
    }
    // Title "Live" by album artist "Ann" gives "live", the separator byte, then "artist:ann". The
    // "artist:" and "folder:" prefixes keep an artist and a folder of the same name from sharing a
    // key. The folder path is used as written, without lower-casing.
    album.group_key = text::to_lower(album.title) + '\x1f';
    if (parsed.tags.album_artist) {
        album.group_key += "artist:" + text::to_lower(*parsed.tags.album_artist);
    } else {
        album.group_key += "folder:" + parsed.folder;
    }
    return album;
}

// 66150 samples at 44100 Hz are 1.5 seconds, so the result is 1500. Very large counts are capped
// before rounding, because `llround` has no defined result outside its range.
std::int64_t duration_ms(std::uint64_t total_samples, std::uint32_t sample_rate) {
    if (sample_rate == 0) return 0;
    const double ms = static_cast<double>(total_samples) / sample_rate * 1000.0;
    // 2^63 is the first double beyond the signed 64-bit range.
    if (ms >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return std::llround(ms);
}

// Keeps no memory between calls: the statement runs each time, unlike in
// `BatchWriter::upsert_artist`.
db::Result<std::int64_t> upsert_artist(sqlite::Database& db, std::string_view name,
                                       const std::optional<std::string>& sort_name,
                                       const std::optional<std::string>& mb_artist_id) {
    return fetch_integer(db, kUpsertArtist, name, sort_name, mb_artist_id);
}

db::Result<void> index_search_rows(sqlite::Database& db, std::span<const SearchRow> rows) {
    if (rows.empty()) return {};
    // A search row can outlive its track row, so an id may have one before its track is written;
    // an id above the largest in the index has none, which spares a growing catalogue's new rows
    // the delete.
    auto last = fetch_integer(db,
                              "SELECT coalesce((SELECT rowid FROM tracks_fts ORDER BY rowid "
                              "DESC LIMIT 1), 0)");
    if (!last) return std::unexpected(last.error());
    auto unindex = db.cached("DELETE FROM tracks_fts WHERE rowid = ?");
    if (!unindex) return std::unexpected(unindex.error());
    auto index = db.cached(
        "INSERT INTO tracks_fts (rowid, title, artist, album, composer) VALUES (?, ?, ?, ?, ?)");
    if (!index) return std::unexpected(index.error());
    for (const auto& row : rows) {
        // With 500 as the largest indexed id, track 500 is deleted before its insert and track 501
        // is inserted directly. An empty index gives 0, so positive ids skip the delete.
        if (row.track_id <= *last) {
            if (auto removed = execute(**unindex, row.track_id); !removed) return removed;
        }
        auto indexed =
            execute(**index, row.track_id, row.title, row.artist, row.album, row.composer);
        if (!indexed) return indexed;
    }
    return {};
}

// A batch of one track. `finish` is needed here because the writer has only queued the links and
// the search row; with no holding vector given, the search row is indexed at once.
db::Result<std::int64_t> write_track(sqlite::Database& db, std::int64_t source_id,
                                     std::optional<std::int64_t> existing_id,
                                     const ScannedFile& p) {
    BatchWriter writer(db, source_id);
    auto id = writer.write_track(existing_id, p);
    if (!id) return id;
    if (auto finished = writer.finish(); !finished) return std::unexpected(finished.error());
    return id;
}

// The link queues are emptied only after both inserts succeed. With nothing queued no statement
// runs, so a further call is harmless.
db::Result<void> BatchWriter::finish() {
    auto linked = insert_rows(db_, kLinkArtists, 4, artist_links_,
                              [](sqlite::Statement& statement, int at, const ArtistLink& link) {
                                  auto bound = statement.bind(at, link.track_id);
                                  if (bound) bound = statement.bind(at + 1, link.artist_id);
                                  if (bound) bound = statement.bind(at + 2, link.role);
                                  if (bound) bound = statement.bind(at + 3, link.position);
                                  return bound;
                              });
    if (linked) {
        linked = insert_rows(db_, kLinkGenres, 2, genre_links_,
                             [](sqlite::Statement& statement, int at, const GenreLink& link) {
                                 auto bound = statement.bind(at, link.track_id);
                                 if (bound) bound = statement.bind(at + 1, link.genre_id);
                                 return bound;
                             });
    }
    if (!linked) return linked;
    artist_links_.clear();
    genre_links_.clear();
    if (search_rows_.empty()) return {};
    if (held_search_rows_) {
        // Rows are added behind those already held, in order. The moved-from entries still count
        // in `search_rows_`, so they must be cleared or a later `finish` would pass them on again.
        std::ranges::move(search_rows_, std::back_inserter(*held_search_rows_));
        search_rows_.clear();
        return {};
    }
    auto indexed = index_search_rows(db_, search_rows_);
    search_rows_.clear();
    return indexed;
}

// The first use looks the text up in the connection's cache; the slot then keeps the handle, so
// later calls for the same statement skip that lookup.
db::Result<sqlite::Statement*> BatchWriter::statement(Sql sql) {
    static_assert(std::size(kStatementTexts) == kStatements);
    auto& slot = statements_[static_cast<std::size_t>(sql)];
    if (!slot) {
        auto cached = db_.cached(kStatementTexts[static_cast<std::size_t>(sql)]);
        if (!cached) return std::unexpected(cached.error());
        slot.emplace(std::move(*cached));
    }
    return &**slot;
}

template <class... Args>
db::Result<void> BatchWriter::run(Sql sql, const Args&... args) {
    auto held = statement(sql);
    if (!held) return std::unexpected(held.error());
    return execute(**held, args...);
}

// For statements that end in RETURNING id: the integer read back is the row's id, whether the row
// was inserted or already there.
template <class... Args>
db::Result<std::int64_t> BatchWriter::fetch(Sql sql, const Args&... args) {
    auto held = statement(sql);
    if (!held) return std::unexpected(held.error());
    return fetch_integer(**held, args...);
}

// An upsert only fills values that are still empty, so once it ran, running it again with the
// same values changes nothing, whatever ran between.
db::Result<std::int64_t> BatchWriter::upsert_artist(
    std::string_view name, const std::optional<std::string>& sort_name,
    const std::optional<std::string>& mb_artist_id) {
    // The key holds the name exactly as written plus both optional values. Another spelling, or
    // the same name with a newly known sort name, therefore runs the statement again and can still
    // fill an empty column.
    std::string key(name);
    append_optional(key, sort_name);
    append_optional(key, mb_artist_id);
    if (const auto known = artists_.find(key); known != artists_.end()) return known->second;
    auto id = fetch(Sql::upsert_artist, name, sort_name, mb_artist_id);
    if (id) artists_.emplace(std::move(key), *id);
    return id;
}

// Remembered by exact spelling: a name written in another case runs the statement once more, and
// the database decides which row it belongs to.
db::Result<std::int64_t> BatchWriter::upsert_genre(const std::string& name) {
    if (const auto known = genres_.find(name); known != genres_.end()) return known->second;
    auto id = fetch(Sql::upsert_genre, name);
    if (id) genres_.emplace(name, *id);
    return id;
}

// An album's artist follows the latest upsert, so only a repeat of the album's latest upsert is
// known to change nothing.
db::Result<std::int64_t> BatchWriter::upsert_album(const std::string& group_key, AlbumValues values,
                                                   std::int64_t now) {
    // These names refer into `values`, so the tuple may be moved into the map only after the
    // statement has run. `now` is not part of the comparison because it is stored only when the
    // album row is created.
    auto& [title, artist, year, label, mb_album_id, artwork] = values;
    if (const auto last = albums_.find(group_key);
        last != albums_.end() && last->second.first == values) {
        return last->second.second;
    }
    auto id =
        fetch(Sql::upsert_album, group_key, title, artist, year, label, mb_album_id, artwork, now);
    if (id) albums_.insert_or_assign(group_key, std::pair(std::move(values), *id));
    return id;
}

// A hash is remembered only after its insert succeeded. Later files with the same hash are
// skipped, so their origin and size are not looked at.
db::Result<void> BatchWriter::record_artwork(const ScannedFile& p) {
    if (!p.artwork || artwork_.contains(p.artwork->hash)) return {};
    auto recorded = run(Sql::record_artwork, p.artwork->hash, p.artwork_origin, p.artwork->width,
                        p.artwork->height);
    if (recorded) artwork_.insert(p.artwork->hash);
    return recorded;
}

db::Result<void> BatchWriter::link_artists(std::int64_t track_id, const formats::TrackTags& tags) {
    std::vector<std::string> names = tags.artists;
    // A file with no artist tag is linked to its album artist, so it can still be found under an
    // artist.
    if (names.empty() && tags.album_artist) names.push_back(*tags.album_artist);
    // With artists "Ann" and "Bob", the sort name goes to "Ann" alone and neither gets the
    // MusicBrainz id; a single artist gets both.
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A MusicBrainz artist id names one artist: with several, it is nobody's for sure.
        const auto artist = upsert_artist(names[i], i == 0 ? tags.artist_sort : std::nullopt,
                                          names.size() == 1 ? tags.mb_artist_id : std::nullopt);
        if (!artist) return std::unexpected(artist.error());
        artist_links_.push_back(
            ArtistLink{track_id, *artist, "artist", static_cast<std::int64_t>(i)});
    }
    // Positions start again at 0 for composers, since the role is stored beside them.
    for (std::size_t i = 0; i < tags.composers.size(); ++i) {
        const auto artist = upsert_artist(tags.composers[i], std::nullopt, std::nullopt);
        if (!artist) return std::unexpected(artist.error());
        artist_links_.push_back(
            ArtistLink{track_id, *artist, "composer", static_cast<std::int64_t>(i)});
    }
    return {};
}

db::Result<void> BatchWriter::link_genres(std::int64_t track_id, const formats::TrackTags& tags) {
    for (const auto& name : tags.genres) {
        const auto genre = upsert_genre(name);
        if (!genre) return std::unexpected(genre.error());
        genre_links_.push_back(GenreLink{track_id, *genre});
    }
    return {};
}

db::Result<std::int64_t> BatchWriter::write_track(std::optional<std::int64_t> existing_id,
                                                  const ScannedFile& p) {
    // Read once, so an album and a track created by the same call carry the same time.
    const std::int64_t now = db::now();
    const formats::TrackTags& tags = p.tags;
    if (auto recorded = record_artwork(p); !recorded) return std::unexpected(recorded.error());

    const AlbumIdentity album = album_identity(p);
    // Stays null without an album artist tag; the album upsert then keeps the artist the album
    // already has.
    std::optional<std::int64_t> album_artist_id;
    if (tags.album_artist) {
        auto artist =
            upsert_artist(*tags.album_artist, tags.album_artist_sort, tags.mb_album_artist_id);
        if (!artist) return std::unexpected(artist.error());
        album_artist_id = *artist;
    }
    const std::optional<std::string> artwork_hash =
        p.artwork ? std::optional<std::string>(p.artwork->hash) : std::nullopt;
    const auto album_id = upsert_album(album.group_key,
                                       AlbumValues(album.title, album_artist_id, tags.year,
                                                   tags.label, tags.mb_album_id, artwork_hash),
                                       now);
    if (!album_id) return std::unexpected(album_id.error());

    // No composers is stored as null, whereas a missing artist is bound as an empty string further
    // down.
    const std::optional<std::string> composer =
        tags.composers.empty() ? std::nullopt
                               : std::optional<std::string>(joined(tags.composers, "; "));
    const std::string md5 = text::to_hex(p.audio_identity);
    const std::span<const std::uint8_t> stream_info(p.stream_info);
    // The order must follow the columns of both track statements; adding a column means changing
    // the two texts and this list together.
    const auto bind_values = [&](sqlite::Statement& statement, const auto& last) {
        return statement.bind_all(
            source_id_, p.rel_path, p.folder, p.file_name, p.size, p.mtime, p.title,
            tags.artist.value_or(""), composer, p.track_no, tags.disc_no, tags.year,
            duration_ms(p.total_samples, p.sample_rate), p.sample_rate, p.bits, p.channels,
            p.total_samples, md5, stream_info, p.audio_offset, tags.rg_track_gain,
            tags.rg_track_peak, tags.rg_album_gain, tags.rg_album_peak, tags.mb_track_id, *album_id,
            artwork_hash, p.tags_incomplete, p.metadata_damaged(), p.format, p.cover_waiting, last);
    };
    auto held = statement(existing_id ? Sql::update_track : Sql::insert_track);
    if (!held) return std::unexpected(held.error());
    sqlite::Statement& track = **held;
    track.reset();
    auto bound = existing_id ? bind_values(track, *existing_id) : bind_values(track, now);
    if (bound) bound = track.run();
    track.reset();
    if (!bound) return std::unexpected(bound.error());
    // The new id has to be read before the links are prepared, because inserting an artist or
    // genre there would replace the connection's last row id.
    const std::int64_t track_id = existing_id ? *existing_id : db_.last_insert_rowid();

    // A rewritten track's links are rebuilt from its current tags. A new row has none: links go
    // with their track row (ON DELETE CASCADE), so an id used again starts clean.
    if (existing_id) {
        // The old links are deleted at once, but the new ones are only queued, so the track has no
        // links in the database until `finish`.
        for (const Sql sql : {Sql::unlink_artists, Sql::unlink_genres}) {
            if (auto removed = run(sql, track_id); !removed) {
                return std::unexpected(removed.error());
            }
        }
    }
    if (auto linked = link_artists(track_id, tags); !linked) {
        return std::unexpected(linked.error());
    }
    if (auto linked = link_genres(track_id, tags); !linked) {
        return std::unexpected(linked.error());
    }
    // The artist text joins the track artist and the album artist so that a search finds either; a
    // missing one adds nothing but the space between them.
    search_rows_.push_back(SearchRow{
        .track_id = track_id,
        .title = p.title,
        .artist = tags.artist.value_or("") + " " + tags.album_artist.value_or(""),
        .album = album.title,
        .composer = joined(tags.composers, " "),
    });
    return track_id;
}

}  // namespace quillet::catalogue
