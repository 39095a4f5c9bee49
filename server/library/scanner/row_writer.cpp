/*
 * Stores one parsed file as catalogue rows. write_track works in the order of dependence: the
 * artwork and the album artist first, then the album that refers to them, then the track that
 * carries the album's id, and last the artist, composer and genre links and the search row, which
 * need the track's id. Artists, albums and genres are upserts that return the id of the new or the
 * stored row. The first failing statement ends the work and its error is returned, with the
 * earlier rows already written in the open transaction.
 */
#include "server/library/scanner/row_writer.hpp"

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "server/core/text/hex.hpp"
#include "server/core/text/unicode.hpp"
#include "server/library/scanner/statements.hpp"

namespace quillet::library::scan {

namespace {

// The placeholders follow the order in which write_track binds its values, and the last one is
// added_at. A new column needs a matching change here, in kUpdateTrack and in bind_values.
constexpr std::string_view kInsertTrack =
    "INSERT INTO tracks (source_id, rel_path, folder, file_name, size, mtime, title, "
    "artist_display, composer, track_no, disc_no, year, duration_ms, sample_rate, bits, channels, "
    "total_samples, flac_md5, stream_info, audio_offset, rg_track_gain, rg_track_peak, "
    "rg_album_gain, rg_album_peak, mb_track_id, album_id, artwork_hash, tags_incomplete, "
    "metadata_damaged, format, added_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, "
    "?, ?)";

// The first thirty placeholders match those of kInsertTrack, so one binding serves both; the last
// one is the row id instead of added_at. Rewriting a track also makes it available again.
constexpr std::string_view kUpdateTrack =
    "UPDATE tracks SET source_id = ?, rel_path = ?, folder = ?, file_name = ?, size = ?, "
    "mtime = ?, title = ?, artist_display = ?, composer = ?, track_no = ?, disc_no = ?, year = ?, "
    "duration_ms = ?, sample_rate = ?, bits = ?, channels = ?, total_samples = ?, flac_md5 = ?, "
    "stream_info = ?, audio_offset = ?, rg_track_gain = ?, rg_track_peak = ?, rg_album_gain = ?, "
    "rg_album_peak = ?, mb_track_id = ?, album_id = ?, artwork_hash = ?, tags_incomplete = ?, "
    "metadata_damaged = ?, format = ?, available = 1 WHERE id = ?";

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

// Stored values win: a later file only fills a sort name or id that is still null, and the name
// keeps the spelling it was first stored with.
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

// A separator is added only once there is text before it: with "; ", the names "A" and "B" give
// "A; B", while an empty first name leaves no separator in front.
std::string joined(const std::vector<std::string>& names, std::string_view separator) {
    std::string out;
    for (const auto& name : names) {
        if (!out.empty()) out += separator;
        out += name;
    }
    return out;
}

// "Jazz/Blue" gives "Blue"; a folder without a slash is returned whole.
std::string last_component(const std::string& folder) {
    const auto slash = folder.rfind('/');
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// Links each named artist to the track in `role`, at its position in the list.
template <class SortName, class MbId>
db::Result<void> link_people(sqlite::Database& db, std::int64_t track_id,
                             const std::vector<std::string>& names, std::string_view role,
                             SortName sort_name, MbId mb_artist_id) {
    // Positions count from 0 in tag order. An insert that a uniqueness rule refuses is passed over
    // instead of failing the track.
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto artist = upsert_artist(db, names[i], sort_name(i), mb_artist_id(i));
        if (!artist) return std::unexpected(artist.error());
        auto linked = execute(db,
                              "INSERT OR IGNORE INTO track_artists (track_id, artist_id, role, "
                              "position) VALUES (?, ?, ?, ?)",
                              track_id, *artist, role, static_cast<std::int64_t>(i));
        if (!linked) return linked;
    }
    return {};
}

db::Result<void> link_artists(sqlite::Database& db, std::int64_t track_id, const TrackTags& tags) {
    std::vector<std::string> names = tags.artists;
    // A file without artist tags is linked to its album artist instead. The list then has one
    // name, so the file's artist sort name and artist id, where present, go to that artist.
    if (names.empty() && tags.album_artist) names.push_back(*tags.album_artist);
    const auto none = [](std::size_t) { return std::optional<std::string>(); };
    // A MusicBrainz artist id names one artist: with several, it is nobody's for sure.
    auto linked = link_people(
        db, track_id, names, "artist",
        [&](std::size_t i) { return i == 0 ? tags.artist_sort : std::nullopt; },
        [&](std::size_t) { return names.size() == 1 ? tags.mb_artist_id : std::nullopt; });
    if (!linked) return linked;
    // Composers are linked by name alone, so an artist row created here has neither sort name nor
    // MusicBrainz id until a later file supplies them.
    return link_people(db, track_id, tags.composers, "composer", none, none);
}

// As with people, a genre is found or created first and then linked by its id; a link that already
// exists is left as it is.
db::Result<void> link_genres(sqlite::Database& db, std::int64_t track_id, const TrackTags& tags) {
    for (const auto& name : tags.genres) {
        const auto genre = fetch_integer(db, kUpsertGenre, name);
        if (!genre) return std::unexpected(genre.error());
        auto linked =
            execute(db, "INSERT OR IGNORE INTO track_genres (track_id, genre_id) VALUES (?, ?)",
                    track_id, *genre);
        if (!linked) return linked;
    }
    return {};
}

db::Result<void> index_for_search(sqlite::Database& db, std::int64_t track_id, const Parsed& p,
                                  const std::string& album_title) {
    // The search row shares the track's id as its rowid. The old row goes first so that a
    // rewritten track is not indexed under its former tags; for a new track there is normally
    // nothing to delete.
    if (auto removed = execute(db, "DELETE FROM tracks_fts WHERE rowid = ?", track_id); !removed) {
        return removed;
    }
    // Both artists go into one column, so a search for either finds the track. The album title
    // passed in may be a folder name where the tag is missing.
    const std::string artist = p.tags.artist.value_or("") + " " + p.tags.album_artist.value_or("");
    return execute(db,
                   "INSERT INTO tracks_fts (rowid, title, artist, album, composer) "
                   "VALUES (?, ?, ?, ?, ?)",
                   track_id, p.title, artist, album_title, joined(p.tags.composers, " "));
}

}  // namespace

AlbumIdentity album_identity(const Parsed& parsed) {
    AlbumIdentity album;
    if (parsed.tags.album) {
        album.title = *parsed.tags.album;
    } else if (!parsed.folder.empty()) {
        album.title = last_component(parsed.folder);
    } else {
        album.title = "Unknown Album";
    }
    // The control character separates the title from the rest, and the prefix keeps an artist from
    // matching a folder of the same text. Title "Blue" by "Ann" gives "blue", the separator and
    // "artist:ann"; without an album artist, in "Jazz/Blue", it ends in "folder:Jazz/Blue", with
    // the folder's case kept.
    album.group_key = text::to_lower(album.title) + '\x1f';
    if (parsed.tags.album_artist) {
        album.group_key += "artist:" + text::to_lower(*parsed.tags.album_artist);
    } else {
        album.group_key += "folder:" + parsed.folder;
    }
    return album;
}

std::int64_t duration_ms(std::uint64_t total_samples, std::uint32_t sample_rate) {
    if (sample_rate == 0) return 0;
    // Working in double keeps the multiplication by 1000 from wrapping a large sample count.
    // 441000 samples at 44100 Hz give 10000 ms.
    const double ms = static_cast<double>(total_samples) / sample_rate * 1000.0;
    // 2^63 is the first double beyond the signed 64-bit range.
    if (ms >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    return std::llround(ms);
}

db::Result<std::int64_t> upsert_artist(sqlite::Database& db, std::string_view name,
                                       const std::optional<std::string>& sort_name,
                                       const std::optional<std::string>& mb_artist_id) {
    return fetch_integer(db, kUpsertArtist, name, sort_name, mb_artist_id);
}

db::Result<std::int64_t> write_track(sqlite::Database& db, std::int64_t source_id,
                                     std::optional<std::int64_t> existing_id, const Parsed& p) {
    const std::int64_t now = db::now();
    const TrackTags& tags = p.tags;
    // Stays empty without a cover, so null is bound and the album keeps the cover it already has.
    const std::optional<std::string> artwork_hash =
        p.artwork ? std::optional<std::string>(p.artwork->hash) : std::nullopt;
    if (p.artwork) {
        auto recorded = execute(
            db, "INSERT OR IGNORE INTO artwork (hash, origin, width, height) VALUES (?, ?, ?, ?)",
            p.artwork->hash, p.artwork_origin, p.artwork->width, p.artwork->height);
        if (!recorded) return std::unexpected(recorded.error());
    }

    const AlbumIdentity album = album_identity(p);
    std::optional<std::int64_t> album_artist_id;
    // Without an album artist the id stays null, and the upsert's coalesce then leaves the album's
    // stored artist in place.
    if (tags.album_artist) {
        auto artist =
            upsert_artist(db, *tags.album_artist, tags.album_artist_sort, tags.mb_album_artist_id);
        if (!artist) return std::unexpected(artist.error());
        album_artist_id = *artist;
    }
    // The title and the time matter only for a new album: on a conflict the stored title and
    // added_at stay.
    const auto album_id =
        fetch_integer(db, kUpsertAlbum, album.group_key, album.title, album_artist_id, tags.year,
                      tags.label, tags.mb_album_id, artwork_hash, now);
    if (!album_id) return std::unexpected(album_id.error());

    const std::optional<std::string> composer =
        tags.composers.empty() ? std::nullopt
                               : std::optional<std::string>(joined(tags.composers, "; "));
    // The hex form of the audio identity is what goes into the flac_md5 column.
    const std::string md5 = text::to_hex(p.audio_identity);
    const std::span<const std::uint8_t> stream_info(p.stream_info);
    // The values are listed once for both statements, in placeholder order; `last` is the part
    // that differs, the row id for an update and the time of adding for an insert.
    const auto bind_values = [&](sqlite::Statement& statement, const auto& last) {
        return statement.bind_all(
            source_id, p.rel_path, p.folder, p.file_name, p.size, p.mtime, p.title,
            tags.artist.value_or(""), composer, p.track_no, tags.disc_no, tags.year,
            duration_ms(p.total_samples, p.sample_rate), p.sample_rate, p.bits, p.channels,
            p.total_samples, md5, stream_info, p.audio_offset, tags.rg_track_gain,
            tags.rg_track_peak, tags.rg_album_gain, tags.rg_album_peak, tags.mb_track_id, *album_id,
            artwork_hash, p.tags_incomplete, p.metadata_damaged(), p.format, last);
    };
    auto statement = db.cached(existing_id ? kUpdateTrack : kInsertTrack);
    if (!statement) return std::unexpected(statement.error());
    auto bound =
        existing_id ? bind_values(**statement, *existing_id) : bind_values(**statement, now);
    if (!bound) return std::unexpected(bound.error());
    if (auto ran = (*statement)->run(); !ran) return std::unexpected(ran.error());
    // The new id must be read here, before the link inserts below change the connection's last
    // rowid.
    const std::int64_t track_id = existing_id ? *existing_id : db.last_insert_rowid();

    // A rewritten track's links are rebuilt from its current tags.
    if (existing_id) {
        // The link inserts only add, so without these deletes an artist or genre removed from the
        // tags would stay linked.
        for (const char* sql : {"DELETE FROM track_artists WHERE track_id = ?",
                                "DELETE FROM track_genres WHERE track_id = ?"}) {
            if (auto removed = execute(db, sql, track_id); !removed) {
                return std::unexpected(removed.error());
            }
        }
    }
    if (auto linked = link_artists(db, track_id, tags); !linked) {
        return std::unexpected(linked.error());
    }
    if (auto linked = link_genres(db, track_id, tags); !linked) {
        return std::unexpected(linked.error());
    }
    if (auto indexed = index_for_search(db, track_id, p, album.title); !indexed) {
        return std::unexpected(indexed.error());
    }
    return track_id;
}

}  // namespace quillet::library::scan
