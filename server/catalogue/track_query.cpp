/*
 * Turns catalogue rows into Track records in two stages: a main statement fills the plain fields,
 * then two statements over the ids it returned supply artists and genres. query_tracks does both
 * stages; track_by_id and tracks_in_order write a WHERE clause and go through it, while
 * query_track_page fetches ids first and hands them to tracks_in_order. The first statement that
 * fails ends the call with its error, so a half-filled list is not returned.
 */
#include "server/catalogue/track_query.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "server/catalogue/count_query.hpp"
#include "server/catalogue/list_filters.hpp"

namespace quillet::catalogue::query {

namespace {

// The ids are written into the statement text, so this bounds its length: 1200 distinct ids are
// read in chunks of 500, 500 and 200.
constexpr std::size_t kIdsPerStatement = 500;

}  // namespace

// The indexes are positions in TRACK_SELECT, so a column inserted in the middle of that list
// shifts each later index here.
model::Track track_row(sqlite::Row& row) {
    model::Track track;
    track.id = row.integer(0);
    track.title = row.text(1);
    track.artist = row.text(2);
    // Null for a track without an album; the LEFT JOINs then leave the album title and album
    // artist in columns 4 and 5 null too.
    track.albumId = row.optional_integer(3);
    track.album = row.optional_text(4);
    track.albumArtist = row.optional_text(5);
    track.trackNo = row.optional_integer(6);
    track.discNo = row.optional_integer(7);
    // The track's own year wins and the album's fills in when it is null, by the coalesce in the
    // statement; the artwork in column 20 works the same way.
    track.year = row.optional_integer(8);
    track.composer = row.optional_text(9);
    track.durationMs = row.integer(10);
    track.format.sampleRate = row.integer(11);
    track.format.bitsPerSample = row.integer(12);
    track.format.channels = row.integer(13);
    track.format.totalSamples = row.integer(14);
    track.format.md5 = row.text(15);
    track.replayGain.trackGain = row.optional_real(16);
    track.replayGain.trackPeak = row.optional_real(17);
    track.replayGain.albumGain = row.optional_real(18);
    track.replayGain.albumPeak = row.optional_real(19);
    track.artwork = row.optional_text(20);
    track.folder = row.text(21);
    track.fileName = row.text(22);
    track.size = row.integer(23);
    track.available = row.boolean(24);
    track.tagsIncomplete = row.boolean(25);
    track.metadataDamaged = row.boolean(26);
    track.addedAt = row.integer(27);
    track.favorite = row.boolean(28);
    track.format.codec = row.text(29);
    return track;
}

db::Result<std::vector<model::Track>> query_tracks(sqlite::Database& db, std::string_view sql,
                                                   std::span<const sqlite::Value> values,
                                                   Reuse reuse) {
    std::vector<model::Track> tracks;
    {
        // Shared by both branches below, which differ only in how they get the statement. The rows
        // are moved into `tracks`, so the main statement can go out of scope before the artist and
        // genre statements run.
        auto read = [&](sqlite::Statement& statement) -> db::Result<void> {
            if (auto bound = statement.bind_values(values); !bound) return bound;
            auto rows = sqlite::collect(statement, track_row);
            if (!rows) return std::unexpected(rows.error());
            tracks = std::move(*rows);
            return {};
        };
        if (reuse == Reuse::cached) {
            auto statement = db.cached(sql);
            if (!statement) return std::unexpected(statement.error());
            if (auto ok = read(**statement); !ok) return std::unexpected(ok.error());
        } else {
            auto statement = db.prepare(sql);
            if (!statement) return std::unexpected(statement.error());
            if (auto ok = read(*statement); !ok) return std::unexpected(ok.error());
        }
    }
    // With no ids there is nothing to look up, so the two further statements are skipped.
    if (tracks.empty()) return tracks;

    std::vector<std::int64_t> ids;
    ids.reserve(tracks.size());
    for (const auto& track : tracks)
        ids.push_back(track.id);
    // One list serves both statements below. Their text changes with the ids, so they are prepared
    // for this call and not taken from the cache.
    const std::string in_list = id_list(ids);

    // Rows are appended as they arrive, so ordering by position keeps each track's artists in
    // their credited order. The role condition leaves out people linked to the track in another
    // role.
    std::unordered_map<std::int64_t, std::vector<model::ArtistRef>> artists;
    auto artist_rows = db.prepare(
        "SELECT ta.track_id, a.id, a.name FROM track_artists ta JOIN artists a ON a.id = "
        "ta.artist_id WHERE ta.role = 'artist' AND ta.track_id IN (" +
        in_list + ") ORDER BY ta.track_id, ta.position");
    if (!artist_rows) return std::unexpected(artist_rows.error());
    auto walked = sqlite::for_each_row(*artist_rows, [&](sqlite::Row& row) {
        const std::int64_t track_id = row.integer(0);
        model::ArtistRef artist{.id = row.integer(1), .name = row.text(2)};
        artists[track_id].push_back(std::move(artist));
    });
    if (!walked) return std::unexpected(walked.error());

    // Sorted by name across all the tracks at once; appending keeps that order within each track.
    std::unordered_map<std::int64_t, std::vector<std::string>> genres;
    auto genre_rows = db.prepare(
        "SELECT tg.track_id, g.name FROM track_genres tg JOIN genres g ON g.id = tg.genre_id "
        "WHERE tg.track_id IN (" +
        in_list + ") ORDER BY g.name");
    if (!genre_rows) return std::unexpected(genre_rows.error());
    walked = sqlite::for_each_row(*genre_rows, [&](sqlite::Row& row) {
        const std::int64_t track_id = row.integer(0);
        genres[track_id].push_back(row.text(1));
    });
    if (!walked) return std::unexpected(walked.error());

    // A track found in neither map keeps its empty lists. The lists are moved out, which relies on
    // the statement returning a track only once: a second row of the same id would find its list
    // already taken.
    for (auto& track : tracks) {
        if (auto found = artists.find(track.id); found != artists.end()) {
            track.artists = std::move(found->second);
        }
        if (auto found = genres.find(track.id); found != genres.end()) {
            track.genres = std::move(found->second);
        }
    }
    return tracks;
}

db::Result<std::vector<model::Track>> query_track_page(sqlite::Database& db, std::string_view sql,
                                                       std::span<const sqlite::Value> values) {
    auto ids = query_ids(db, sql, values);
    // An id whose track is gone by the time the records are read is dropped by tracks_in_order, so
    // the page can be shorter than the id list.
    if (!ids) return std::unexpected(ids.error());
    return tracks_in_order(db, *ids);
}

db::Result<std::optional<model::Track>> track_by_id(sqlite::Database& db, std::int64_t id) {
    // The id is bound and not written into the text, so one cached statement serves every id.
    const std::vector<sqlite::Value> values{id};
    auto tracks = query_tracks(db, std::string(TRACK_SELECT) + " WHERE t.id = ?", values);
    if (!tracks) return std::unexpected(tracks.error());
    if (tracks->empty()) return std::nullopt;
    return std::move(tracks->back());
}

db::Result<std::vector<model::Track>> tracks_in_order(sqlite::Database& db,
                                                      std::span<const std::int64_t> ids) {
    // Each track is read once however often it is asked for: ids 7, 3, 7 become 3, 7 here, and the
    // loop at the end restores the caller's order and repeats.
    std::vector<std::int64_t> distinct(ids.begin(), ids.end());
    std::ranges::sort(distinct);
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    std::unordered_map<std::int64_t, model::Track> found;
    for (std::size_t start = 0; start < distinct.size(); start += kIdsPerStatement) {
        const std::size_t end = std::min(distinct.size(), start + kIdsPerStatement);
        const std::vector<std::int64_t> chunk(distinct.begin() + static_cast<std::ptrdiff_t>(start),
                                              distinct.begin() + static_cast<std::ptrdiff_t>(end));
        const std::string sql =
            std::string(TRACK_SELECT) + " WHERE t.id IN (" + id_list(chunk) + ")";
        // The text contains the ids of this chunk and is unlikely to come again, so it is not kept
        // in the statement cache.
        auto tracks = query_tracks(db, sql, {}, Reuse::once);
        if (!tracks) return std::unexpected(tracks.error());
        for (auto& track : *tracks)
            found.emplace(track.id, std::move(track));
    }

    std::vector<model::Track> ordered;
    ordered.reserve(ids.size());
    for (std::int64_t id : ids) {
        // Copied and not moved, because a repeated id needs the same record again.
        if (auto hit = found.find(id); hit != found.end()) ordered.push_back(hit->second);
    }
    return ordered;
}

}  // namespace quillet::catalogue::query
