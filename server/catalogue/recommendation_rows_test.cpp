/*
 * Checks the in-memory joins of the recommendation reads against plain SQL joins, and the variants
 * of the reads against each other. Both sides are turned into lines of text: `rows_of` runs a
 * statement and writes its columns, while `lines_of` writes the structs through the `columns`
 * overloads, so a mismatch shows up as a differing line. The two must format values alike, NULL
 * included. Lines are compared in order, so a right set of rows in the wrong order fails as well.
 * The `Irregular` catalogue supplies the awkward cases that all three tests run on.
 */
#include "server/catalogue/recommendation_rows.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;

// The rows of a statement run on a reader, each value written as `lines_of` writes it ("-" for
// NULL).
std::vector<std::string> rows_of(Library& library, const std::string& sql) {
    std::vector<std::string> out;
    auto db = library.pool().read();
    // Prepared on the spot and not cached, as each comparison statement runs once.
    auto statement = db->prepare(sql);
    EXPECT_TRUE(statement) << sql;
    // EXPECT_TRUE records the failure but goes on, so this return keeps the missing statement from
    // being used.
    if (!statement) return out;
    auto walked = sqlite::for_each_row(*statement, [&](sqlite::Row& row) {
        std::string line;
        for (int column = 0; column < sqlite3_column_count(statement->handle()); ++column) {
            if (column > 0) line += ' ';
            // Goes by the type of the stored value, so integers and reals pass through the same
            // formatter as the struct fields and come out with the same digits.
            switch (row.type(column)) {
                case sqlite::ColumnType::integer:
                    line += fmt::format("{}", row.integer(column));
                    break;
                case sqlite::ColumnType::real:
                    line += fmt::format("{}", row.real(column));
                    break;
                case sqlite::ColumnType::null:
                    line += "-";
                    break;
                default:
                    line += row.text(column);
            }
        }
        out.push_back(line);
    });
    EXPECT_TRUE(walked) << sql;
    return out;
}

// Writes an empty optional as "-", the mark `rows_of` uses for NULL, so a missing label differs
// from an empty one.
std::string optional_text(const auto& value) {
    return value ? fmt::format("{}", *value) : "-";
}

// The columns of a row as its statement gives them.
auto columns(const ModelRows::Album& a) {
    return std::tuple{a.id,
                      optional_text(a.artist),
                      optional_text(a.label),
                      optional_text(a.year),
                      a.added_at,
                      a.track_count};
}
auto columns(const ModelRows::AlbumGenre& g) {
    return std::tuple{g.album_id, g.genre_id};
}
auto columns(const ModelRows::PlayCount& p) {
    return std::tuple{p.album_id, p.played_tracks, p.last_played};
}
auto columns(const ModelRows::RecentPlay& p) {
    return std::tuple{p.album_id, p.played_at, p.completion};
}
auto columns(const ModelRows::Favourites& f) {
    return std::tuple{f.album_id, f.count};
}

auto columns(const ModelRows::Credits& c) {
    return std::tuple{c.album_id, c.data};
}
// Compares the artist's index, not its text, so two reads agree only if they number the artists
// alike. The texts themselves are compared separately in `lines_of`.
auto columns(const PlayStatRows::Track& t) {
    return std::tuple{t.id, optional_text(t.album_id), t.artist, t.duration_ms};
}
auto columns(const PlayStatRows::TrackGenre& g) {
    return std::tuple{g.track_id, g.genre_id};
}
auto columns(const PlayStatRows::Play& p) {
    return std::tuple{p.track_id, p.played_at, p.completion};
}
// This overload and the next wrap a bare value in a tuple, so that `append_lines` can take vectors
// of ids and of texts too.
auto columns(std::int64_t id) {
    return std::tuple{id};
}
auto columns(const std::string& text) {
    return std::tuple{text};
}

template <class Item>
void append_lines(std::vector<std::string>& out, const std::vector<Item>& items) {
    for (const Item& item : items) {
        std::string line;
        // Unpacks the tuple and appends its values from left to right, with a space before each
        // once the line has text: {3, 500} gives "3 500".
        std::apply(
            [&](const auto&... values) {
                ((line += (line.empty() ? "" : " ") + fmt::format("{}", values)), ...);
            },
            columns(item));
        out.push_back(line);
    }
}

template <class Item>
std::vector<std::string> lines_of(const std::vector<Item>& items) {
    std::vector<std::string> out;
    append_lines(out, items);
    return out;
}

// Puts the lists one after another without separators, so a row missing from one list shifts the
// lines that follow.
std::vector<std::string> lines_of(const ModelRows& rows) {
    std::vector<std::string> out;
    append_lines(out, rows.albums);
    append_lines(out, rows.genres);
    append_lines(out, rows.credits);
    append_lines(out, rows.play_counts);
    append_lines(out, rows.favourites);
    append_lines(out, rows.recent_plays);
    return out;
}

// The genre rows grouped by track, keeping each track's order: the statistics read them per
// track.
std::vector<std::string> lines_of(const PlayStatRows& rows) {
    std::vector<std::string> out;
    append_lines(out, rows.tracks);
    // `append_lines` takes vectors, so the deque is copied into one.
    std::vector<std::string> artists(rows.artists.begin(), rows.artists.end());
    append_lines(out, artists);
    // A copy, because `rows` is const and the sort must not touch it.
    auto genres = rows.genres;
    std::ranges::stable_sort(genres, {}, &PlayStatRows::TrackGenre::track_id);
    append_lines(out, genres);
    append_lines(out, rows.plays);
    append_lines(out, rows.favourite_track_ids);
    return out;
}

// An irregular catalogue: tracks inserted out of disc and track order, genres stored out of id
// order (on the first track of an album), unavailable and offline tracks, a track without an album,
// and plays with equal times.
struct Irregular : OpenCatalogue {
    Irregular() {
        const auto source = write.source("/music");
        const auto offline = write.source("/offline", false);
        const auto rock = write.genre("Rock");
        const auto jazz = write.genre("Jazz");
        const auto pop = write.genre("Pop");
        const auto folk = write.genre("Folk");
        const auto mixed = write.album({.title = "Mixed", .year = 1999, .label = "L"});
        const auto gone = write.album({.title = "Gone"});
        const auto away = write.album({.title = "Away"});
        // An album without tracks, which must not appear among the model's albums.
        write.album({.title = "Empty"});
        int file = 0;
        // Numbers the files so that names and checksums differ. A braced list is evaluated from
        // left to right, so the checksum sees the number already raised for the name: the first
        // track gets f1.flac and a checksum ending in 1.
        const auto track = [&](TrackRow row) {
            return write.track({.source = row.offline ? offline : source,
                                .file_name = fmt::format("f{}.flac", ++file),
                                .album = row.album,
                                .genres = row.genres,
                                .track_no = row.track_no,
                                .disc_no = row.disc_no,
                                .available = row.available,
                                .md5 = fmt::format("{:032x}", file)});
        };
        // Stored first but last on its album, on disc 2. By disc and track number, with a NULL
        // disc first, the order is `undisc`, `first`, `second`, `late`, which is not the order of
        // insertion.
        const auto late = track({mixed, {folk, rock}, 1, 2});
        const auto second = track({mixed, {pop, jazz}, 2, 1});
        const auto undisc = track({mixed, {pop, rock}, 5, {}});
        const auto first = track({mixed, {jazz, folk}, 1, 1});
        const auto unavailable = track({gone, {pop}, 1, 1, false});
        const auto remote = track({away, {jazz}, 1, 1, true, true});
        const auto loose = track({{}, {rock, pop}, 1, 1});
        // For the album Mixed, `first` (twice, 1.0 and exactly 0.5) and `late` (0.7) reach one
        // half, while 0.49 and 0.1 fall short: two distinct tracks, last played at 500. Three
        // plays share the time 500, so their order rests on the history id, the latest inserted
        // first.
        for (const auto& [id, at, completion] :
             std::vector<std::tuple<std::int64_t, std::int64_t, double>>{{first, 500, 1.0},
                                                                         {first, 400, 0.5},
                                                                         {second, 500, 0.49},
                                                                         {late, 300, 0.7},
                                                                         {unavailable, 600, 1.0},
                                                                         {remote, 450, 1.0},
                                                                         {loose, 700, 1.0},
                                                                         {undisc, 500, 0.1}}) {
            write.play(id, at, completion);
        }
        // One favourite on a playable album, one on an unavailable track and one without an album.
        // The last counts for no album but stays among the favourite track ids of the statistics.
        write.favorite(first);
        write.favorite(unavailable);
        write.favorite(loose);
    }

    // The rows above are filled by position, so the order of these fields matters. The constructor
    // may use the type before this point because member function bodies see the whole class.
    struct TrackRow {
        std::optional<std::int64_t> album;
        std::vector<std::int64_t> genres;
        std::optional<std::int64_t> track_no;
        std::optional<std::int64_t> disc_no;
        bool available = true;
        bool offline = false;
    };
};

// The rows equal those of the joins over tracks they are read without, row for row and in the
// same order (the order of an album's genres carries into its similarity sums).
TEST(RecommendationRows, ModelRowsMatchTheJoinedStatements) {
    Irregular c;
    auto rows = read_model_rows(*c.library);
    ASSERT_TRUE(rows) << rows.error().message;
    // Pairs each list with the join it must equal. For the albums that leaves Mixed alone, with a
    // count of 4: Gone has just an unavailable track, Away just an offline one and Empty none.
    const std::vector<std::pair<std::vector<std::string>, std::string>> lines_and_statements = {
        {lines_of(rows->albums),
         "SELECT al.id, al.album_artist_id, al.label, al.year, al.added_at, count(t.id) FROM "
         "albums al JOIN tracks t ON t.album_id = al.id JOIN sources s ON s.id = t.source_id "
         "WHERE t.available = 1 AND s.online = 1 GROUP BY al.id"},
        {lines_of(rows->genres),
         "SELECT DISTINCT t.album_id, tg.genre_id FROM tracks t JOIN track_genres tg ON "
         "tg.track_id = t.id WHERE t.album_id IS NOT NULL"},
        {lines_of(rows->play_counts),
         "SELECT t.album_id, count(DISTINCT h.track_id), max(h.played_at) FROM play_history h "
         "JOIN tracks t ON t.id = h.track_id WHERE h.completion >= 0.5 AND t.album_id IS NOT "
         "NULL GROUP BY t.album_id"},
        {lines_of(rows->recent_plays),
         "SELECT t.album_id, h.played_at, h.completion FROM play_history h JOIN tracks t ON t.id "
         "= h.track_id WHERE t.album_id IS NOT NULL ORDER BY h.played_at DESC, h.id DESC LIMIT "
         "20000"},
        {lines_of(rows->favourites),
         "SELECT t.album_id, count(*) FROM playlist_items pi JOIN playlists p ON p.id = "
         "pi.playlist_id AND p.kind = 'favorites' JOIN tracks t ON t.id = pi.track_id WHERE "
         "t.album_id IS NOT NULL GROUP BY t.album_id"},
    };
    for (const auto& [lines, sql] : lines_and_statements)
        EXPECT_EQ(lines, rows_of(*c.library, sql)) << sql;
}

// The rows of a read, or empty rows after failing the test.
template <class Rows>
Rows read(Result<Rows> (*reader)(Library&), Library& library) {
    auto rows = reader(library);
    // An ASSERT would return without a value, which a function with a result cannot do, so the
    // failure is recorded and empty rows are returned. The error is touched only when the check
    // fails, since the message is not evaluated otherwise.
    EXPECT_TRUE(rows) << rows.error().message;
    return rows ? std::move(*rows) : Rows{};
}

// Read together, the rows equal those read apart.
TEST(RecommendationRows, ReadTogetherTheyEqualTheRowsReadApart) {
    Irregular c;
    // Nothing writes between the reads, so any difference comes from how the rows were derived.
    const auto together = read(read_recommendation_rows, *c.library);
    EXPECT_EQ(lines_of(together.model), lines_of(read(read_model_rows, *c.library)));
    EXPECT_EQ(lines_of(together.stats), lines_of(read(read_play_stat_rows, *c.library)));
}

// The likeness rows are the model's rows without the track counts, favourites and play counts.
TEST(RecommendationRows, LikenessRowsAreModelRowsWithoutCounts) {
    Irregular c;
    auto model = read(read_model_rows, *c.library);
    // Brings the model to what the likeness read leaves out. The fixture gives Mixed a track
    // count, a favourite and play counts, so without these steps the lines would differ.
    for (auto& album : model.albums)
        album.track_count = 0;
    model.favourites.clear();
    model.play_counts.clear();
    // Also shows that filtering albums with EXISTS gives the same albums, in the same order, as
    // reading them all and counting their playable tracks.
    EXPECT_EQ(lines_of(read(read_likeness_rows, *c.library)), lines_of(model));
}

}  // namespace
}  // namespace quillet::catalogue
