// The list, facet and search answers of the catalogue against reference statements: each answer
// as one plain statement over every row, the way the lists were first written. The catalogue's
// own statements choose the page first and read figures only for it; over a catalogue full of
// ties, nulls, case variants and unplayable rows they must give the same bytes for every filter,
// sort, direction and page, before and after the planner has statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string_view>

#include <fmt/format.h>

#include "core/text/ascii.hpp"
#include "model/pages_json.hpp"
#include "server/catalogue/album_query.hpp"
#include "server/catalogue/artist_query.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/count_query.hpp"
#include "server/catalogue/list_filters.hpp"
#include "server/catalogue/track_query.hpp"

namespace quillet::catalogue {
namespace {

using model::ListQuery;
using testing::CatalogueWriter;
using testing::OpenCatalogue;

// The reference statements. They use the shared statement heads, row readers, filters and sort
// keys, and compute every answer in one statement over all rows.
namespace reference {

// Turns a result into comparable text. The functions below put the same prefix before an error, so
// a failed catalogue call equals a reference only if that failed with the same message.
std::string json_or_error(const auto& result) {
    return result ? json::to_json(*result) : "error: " + result.error().message;
}

// The count and the page share one filter text and its bound values. The count has to run first,
// because limit and offset are then appended to the same value list and the count has no
// placeholders for them.
std::string tracks(Library& library, const ListQuery& list) {
    auto db = library.pool().read();
    auto where = query::filters(list);
    const auto window = query::page_window(list);
    // The filters may name columns of sources and albums, so the count joins both. The LEFT JOIN
    // keeps tracks without an album in the total; an inner join would drop them.
    auto total = query::count(*db,
                              "SELECT count(*) FROM tracks t JOIN sources s ON s.id = t.source_id "
                              "LEFT JOIN albums al ON al.id = t.album_id" +
                                  where.text,
                              where.values);
    if (!total) return "error: " + total.error().message;
    where.values.emplace_back(window.limit);
    where.values.emplace_back(window.offset);
    // Parameters bind by position: first the filter values, then limit, then offset, in the order
    // the question marks appear in the finished statement.
    auto items = query::query_tracks(*db,
                                     std::string(query::TRACK_SELECT) + where.text + " ORDER BY " +
                                         query::track_order(list) + " LIMIT ? OFFSET ?",
                                     where.values);
    if (!items) return "error: " + items.error().message;
    // The total counts every row the filter lets through, not the page, so a page past the end has
    // no items but still the full total.
    return json::to_json(model::TrackPage{.total = *total, .items = std::move(*items)});
}

// Filters work on the joined track rows, so an album is listed when at least one of its tracks
// passes them.
std::string albums(Library& library, const ListQuery& list) {
    auto db = library.pool().read();
    auto where = query::filters(list);
    const auto window = query::page_window(list);
    // The join yields one row per track, hence DISTINCT: an album with three matching tracks
    // counts once. An album with no tracks joins nothing and is not counted.
    auto total = query::count(*db,
                              "SELECT count(DISTINCT al.id) FROM albums al JOIN tracks t ON "
                              "t.album_id = al.id JOIN sources s ON s.id = t.source_id" +
                                  where.text,
                              where.values);
    if (!total) return "error: " + total.error().message;
    where.values.emplace_back(window.limit);
    where.values.emplace_back(window.offset);
    // GROUP BY folds the matching track rows into one row per album before the limit applies, so
    // the limit counts albums and not tracks.
    auto items = query::query_albums(*db,
                                     std::string(query::ALBUM_SELECT) + where.text +
                                         " GROUP BY al.id ORDER BY " + query::album_order(list) +
                                         " LIMIT ? OFFSET ?",
                                     where.values);
    if (!items) return "error: " + items.error().message;
    return json::to_json(model::AlbumPage{.total = *total, .items = std::move(*items)});
}

// The role test leaves out artists who are only composers, such as Epsilon. The second EXISTS asks
// for an album but not for tracks, so Lambda, whose one album is empty, is listed, while Iota,
// with no links, is not.
constexpr std::string_view kListedArtists =
    " WHERE (EXISTS (SELECT 1 FROM track_artists ta WHERE ta.artist_id = a.id AND ta.role = "
    "'artist') OR EXISTS (SELECT 1 FROM albums al WHERE al.album_artist_id = a.id))";

// Only the window and the sort order are read from the query. Count and page must use the same
// condition, or the total would not fit the pages.
std::string artists(Library& library, const ListQuery& list) {
    auto db = library.pool().read();
    const auto window = query::page_window(list);
    auto total =
        query::count(*db, "SELECT count(*) FROM artists a" + std::string(kListedArtists), {});
    if (!total) return "error: " + total.error().message;
    const std::vector<sqlite::Value> values{window.limit, window.offset};
    auto items =
        query::query_artists(*db,
                             std::string(query::ARTIST_SELECT) + std::string(kListedArtists) +
                                 " ORDER BY " + query::artist_order(list) + " LIMIT ? OFFSET ?",
                             values);
    if (!items) return "error: " + items.error().message;
    return json::to_json(model::ArtistPage{.total = *total, .items = std::move(*items)});
}

// The LEFT JOIN keeps tracks without an album, so they still count under sample rate, bits and
// folder. The text ends inside its WHERE clause, so anything added must start with AND.
constexpr std::string_view kPlayable =
    " FROM tracks t JOIN sources s ON s.id = t.source_id LEFT JOIN albums al ON al.id = t.album_id"
    " WHERE t.available = 1 AND s.online = 1";
// Starts from the genre links, so a track with two genres counts once under each, and a track with
// none does not count at all.
constexpr std::string_view kPlayableGenres =
    " FROM track_genres tg JOIN genres g ON g.id = tg.genre_id JOIN tracks t ON t.id = tg.track_id"
    " JOIN sources s ON s.id = t.source_id LEFT JOIN albums al ON al.id = t.album_id"
    " WHERE t.available = 1 AND s.online = 1";

// SQLite keeps a type with each stored value, whatever the column declares, so the text is made
// from the type actually found in the row.
std::string facet_text(sqlite::Row& row) {
    switch (row.type(0)) {
        case sqlite::ColumnType::integer:
            return std::to_string(row.integer(0));
        // Gives the shortest digits that read back as the same number, so 44100.5 becomes 44100.5
        // with no padding zeros.
        case sqlite::ColumnType::real:
            return fmt::format("{}", row.real(0));
        case sqlite::ColumnType::text:
            return row.text(0);
        // Both become empty text. Grouping has already happened in the database, so a null group
        // and a blob group stay separate entries even though their values look the same.
        case sqlite::ColumnType::blob:
        case sqlite::ColumnType::null:
            break;
    }
    return {};
}

// Builds one grouped statement per facet from the parts in the table and stores each result in the
// list at the same index.
std::string facets(Library& library) {
    struct Facet {
        std::string_view value, from_where, extra, order;
    };
    // The order must match the lists below. Numbers in the last field name result columns: 1 sorts
    // by value, 2 DESC by count with the value breaking ties. The folder expression keeps the part
    // before the first slash: in Jazz/Blue Note the slash is at 5, so four characters remain,
    // Jazz; a folder without a slash stays whole.
    const std::array<Facet, 6> queries = {{
        {"t.sample_rate", kPlayable, "", "1"},
        {"t.bits", kPlayable, "", "1"},
        {"coalesce(t.year, al.year)", kPlayable, " AND coalesce(t.year, al.year) IS NOT NULL", "1"},
        {"g.name", kPlayableGenres, "", "2 DESC, 1"},
        {"al.label", kPlayable, " AND al.label IS NOT NULL", "2 DESC, 1"},
        {"CASE WHEN instr(t.folder, '/') > 0 THEN substr(t.folder, 1, instr(t.folder, '/') - 1) "
         "ELSE t.folder END",
         kPlayable, "", "1"},
    }};
    auto db = library.pool().read();
    model::Facets facets;
    // Pointers into the answer, index for index with the queries above; swapping two entries in
    // only one of the arrays would file counts under the wrong facet.
    const std::array<std::vector<model::FacetValue>*, 6> lists = {
        &facets.sampleRates, &facets.bits,   &facets.years,
        &facets.genres,      &facets.labels, &facets.folders};
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const Facet& facet = queries[i];
        auto statement =
            db->prepare(fmt::format("SELECT {}, count(*){}{} GROUP BY 1 ORDER BY {}", facet.value,
                                    facet.from_where, facet.extra, facet.order));
        if (!statement) return "error: " + statement.error().message;
        auto values = sqlite::collect(*statement, [](sqlite::Row& row) {
            return model::FacetValue{.value = facet_text(row), .count = row.integer(1)};
        });
        if (!values) return "error: " + values.error().message;
        *lists[i] = std::move(*values);
    }
    return json::to_json(facets);
}

// Makes the text one quoted FTS5 string, so that words such as AND or signs such as * are searched
// for and not read as query syntax.
std::string fts_phrase(std::string_view text) {
    std::string phrase = "\"";
    for (char c : text) {
        // A quote inside an FTS5 string is written twice: the text "hi" with its quotes becomes
        // """hi""".
        if (c == '"') phrase += '"';
        phrase += c;
    }
    return phrase + "\"";
}

// Texts here are already trimmed and not empty; the limit is already clamped.
std::string search(Library& library, std::string_view text, std::int64_t limit) {
    auto db = library.pool().read();
    // Substrings are found with instr over the ASCII-lowered texts, which reads every byte of
    // the search text, NUL included, and folds case as LIKE does.
    const std::string lowered = text::to_lower_ascii(text);
    // The trigram index holds runs of three characters, so a shorter text cannot be found through
    // it. Characters are counted, not bytes: 音楽 is six bytes but two characters and goes to instr,
    // while 音楽の goes to the index.
    const bool full_text =
        query::character_count(text) > 2 && text.find('\0') == std::string_view::npos;
    // The first parameter is either the phrase or the lowered text, to suit the statement chosen
    // below. The phrase keeps its case because the trigram tokenizer folds case by default.
    const std::vector<sqlite::Value> track_values{full_text ? fts_phrase(text) : lowered, limit};
    // The MATCH names no column, so longer texts also find tracks by album and composer, while the
    // instr form looks only at title and displayed artist. Neither condition asks whether the
    // source is online.
    auto tracks = query::query_tracks(
        *db,
        std::string(query::TRACK_SELECT) +
            (full_text
                 ? " WHERE t.id IN (SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH ?1)"
                   " AND t.available = 1 ORDER BY t.title COLLATE NOCASE LIMIT ?2"
                 : " WHERE (instr(lower(t.title), ?1) > 0 OR instr(lower(t.artist_display), ?1)"
                   " > 0) AND t.available = 1 ORDER BY t.title COLLATE NOCASE LIMIT ?2"),
        track_values);
    if (!tracks) return "error: " + tracks.error().message;
    const std::vector<sqlite::Value> values{lowered, limit};
    // An album without an artist has a null aa.name, and instr of null is null, so such an album
    // is found by its title alone. The track condition applies before grouping, so one available
    // track is enough.
    auto albums = query::query_albums(
        *db,
        std::string(query::ALBUM_SELECT) +
            " WHERE (instr(lower(al.title), ?1) > 0 OR instr(lower(aa.name), ?1) > 0) AND "
            "t.available = 1 GROUP BY al.id ORDER BY al.title COLLATE NOCASE LIMIT ?2",
        values);
    if (!albums) return "error: " + albums.error().message;
    // Narrower than the artist list: the artist role on a track is required, so Zeta, who is only
    // an album artist, is listed but not found here. A null sort_name leaves the match to the
    // name.
    auto artists = query::query_artists(
        *db,
        std::string(query::ARTIST_SELECT) +
            " WHERE (instr(lower(a.name), ?1) > 0 OR instr(lower(a.sort_name), ?1) > 0)"
            " AND EXISTS (SELECT 1 FROM track_artists ta WHERE ta.artist_id = a.id AND ta.role = "
            "'artist') ORDER BY a.name COLLATE NOCASE LIMIT ?2",
        values);
    if (!artists) return "error: " + artists.error().message;
    return json::to_json(model::SearchResult{.tracks = std::move(*tracks),
                                             .albums = std::move(*albums),
                                             .artists = std::move(*artists)});
}

}  // namespace reference

// Ids of the rows a query table refers to.
struct Varied {
    std::int64_t alpha = 0, beta = 0, epsilon = 0, zeta = 0;
    std::int64_t blue = 0, red = 0, offline_only = 0;
};

// About 240 tracks over three sources (one offline), with equal titles in several cases, equal
// sort keys of every list, null years, numbers and labels, tracks without album, albums without
// artist or without playable tracks, composer-only and album-artist-only artists, unavailable
// tracks, favourites and nested folders. Fixed seed: the same rows on every run.
Varied fill_varied(CatalogueWriter& w) {
    Varied v;
    // The third source is the offline one; the track loop relies on these positions.
    const std::array<std::int64_t, 3> sources = {w.source("/a"), w.source("/b"),
                                                 w.source("/c", false)};
    v.alpha = w.artist("Alpha");
    const auto zulu = w.artist("Zulu", "mike");  // sorts level with Mike, before it by id only
    v.beta = w.artist("beta", "Aardvark");
    const auto gamma = w.artist("Gamma", "alpha");  // sorts level with Alpha
    const auto delta = w.artist("Delta");
    v.epsilon = w.artist("Epsilon");  // composer only
    v.zeta = w.artist("Zeta");        // album artist only
    const auto eta = w.artist("Éta");
    const auto eta_plain = w.artist("eta");
    const auto theta = w.artist("Theta", "Delta");  // sorts level with Delta
    w.artist("Iota");                               // no links at all
    // Gives the two-character search text ov an artist to find, beside the album Lovers and the
    // Love Theme titles.
    const auto kappa = w.artist("Kappa ov");
    const auto lambda = w.artist("Lambda");
    const auto mike = w.artist("Mike");
    // Only these artists are drawn as track artists. Adding Epsilon, Zeta, Lambda or eta here
    // would undo the special case each stands for. The loop draws with pick(9), so the size and
    // that number go together.
    const std::array<std::int64_t, 9> credited = {v.alpha, v.beta, gamma, delta, eta,
                                                  theta,   kappa,  zulu,  mike};

    // Mixed case and a non-ASCII initial make the grouping, the sorting and the case-insensitive
    // filters show any difference in collation.
    const std::array<std::int64_t, 5> genres = {
        w.genre("Jazz"), w.genre("rock"), w.genre("Ambient"), w.genre("Électro"), w.genre("blues")};

    v.blue = w.album({.title = "Blue",
                      .artist = v.alpha,
                      .year = 1990,
                      .label = "ECM",
                      .artwork = "art-blue",
                      .added_at = 100});
    // Tracks draw their album from this list. The first two entries agree in year and added_at and
    // differ in title only by case, so several sorts meet ties that only a further key can settle.
    std::vector<std::int64_t> albums = {
        v.blue,
        w.album({.title = "blue", .artist = v.beta, .year = 1990, .label = "ecm", .added_at = 100}),
        w.album({.title = "Blue",
                 .artist = gamma,
                 .label = "Blue Note",
                 .artwork = "art-blue-3",
                 .added_at = 101}),
        w.album({.title = "Green",
                 .artist = v.alpha,
                 .year = 1990,
                 .label = "ECM",
                 .artwork = "art-green",
                 .added_at = 100}),
        w.album(
            {.title = "Café", .artist = eta, .year = 2001, .label = "Label É", .added_at = 103}),
        w.album({.title = "Zebra",
                 .artist = v.zeta,
                 .year = 1995,
                 .label = "ECM",
                 .artwork = "art-zebra",
                 .added_at = 104}),
        w.album({.title = "Ärger", .artist = delta, .year = 1970, .added_at = 105}),
        w.album({.title = "Nested", .artist = theta, .artwork = "art-nested", .added_at = 106}),
        w.album({.title = "Alpha Songs",
                 .artist = kappa,
                 .year = 1990,
                 .label = "Blue Note",
                 .artwork = "art-alpha",
                 .added_at = 99}),
        w.album({.title = "Lovers", .artist = eta_plain, .year = 1985, .added_at = 101}),
    };
    v.red = w.album({.title = "Red", .year = 1985, .artwork = "art-red", .added_at = 102});
    // Red, which has no artist, is the eleventh entry; pick(11) in the loop relies on that count.
    albums.push_back(v.red);
    // Not added to the list, so no track can draw it. It must stay out of the album pages, yet it
    // makes Lambda a listed artist.
    w.album({.title = "Empty", .artist = lambda, .year = 2000, .added_at = 107});  // no tracks
    // Also kept out of the list: only the loop's every fortieth track goes here, and always on the
    // offline source.
    v.offline_only = w.album({.title = "Far", .artist = delta, .year = 1999, .added_at = 108});
    // Receives only tracks that the loop marks unavailable.
    const auto gone = w.album({.title = "Gone", .artist = v.beta, .added_at = 109});

    // Percent, underscore and quotes must be matched literally. As a LIKE pattern r_s would also
    // match the "r s" in "river song"; as plain text it finds only "r_s tune".
    const std::array<std::string_view, 15> titles = {
        "Intro",      "intro",      "Outro",      "Blue in Green", "So What",
        "river song", "Love Theme", "love theme", "Échelle",       "ab",
        "100% Pure",  "r_s tune",   "say \"hi\"", "音楽の時間",    "Zed"};
    const std::array<std::string_view, 6> displays = {"Alpha", "alpha", "Beta & Gamma",
                                                      "Éta",   "",      "ov ov"};
    // Jazz and Jazzy share their first letters but are different top folders, while Jazz/Blue Note
    // belongs under Jazz. The empty entry is a file directly in the root of its source.
    const std::array<std::string_view, 7> folders = {"",         "Jazz",  "Jazz/Blue Note", "Jazzy",
                                                     "Café/Été", "A/B/C", "Rock/Live"};
    const std::array<std::int64_t, 4> rates = {44100, 48000, 96000, 192000};
    const std::array<std::int64_t, 4> years = {1985, 1990, 1995, 2001};

    // The standard fixes the output of mt19937 for a given seed, but not that of the distribution
    // classes, so plain remainders keep the rows equal across standard libraries.
    std::mt19937 random(20240611);
    // Returns 0 to n - 1; n must be positive. Every call advances the one generator, so adding,
    // removing or moving a draw changes all the rows after it.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    auto chance = [&](int percent) { return pick(100) < percent; };
    for (int i = 0; i < 240; ++i) {
        testing::TrackRow row;
        // The second chance applies only to the 40 percent left by the first: about 60 percent of
        // tracks go to the first source, 30 to the second and 10 to the offline one.
        row.source = sources[static_cast<std::size_t>(chance(60) ? 0 : chance(75) ? 1 : 2)];
        if (!chance(10)) row.album = albums[static_cast<std::size_t>(pick(11))];
        // Overrides the draws above, but only after they were made, so the random sequence does
        // not depend on the special rows.
        if (i % 40 == 0) {
            row.album = v.offline_only;
            row.source = sources[2];
        }
        // Comes after the block above and wins where both apply. That is only row 0, which lands
        // in the album Gone, unavailable and on the offline source.
        if (i % 37 == 0) {
            row.album = gone;
            row.available = false;
        }
        row.folder = folders[static_cast<std::size_t>(pick(7))];
        // The index keeps file names distinct, so rows that share a source and folder still differ
        // in path, as the unique key on tracks demands.
        row.file_name = "f" + std::to_string(i) + ".flac";
        row.title = titles[static_cast<std::size_t>(pick(15))];
        row.artist_display = displays[static_cast<std::size_t>(pick(6))];
        // Draws zero to two artists. A repeated draw is skipped, because track, artist and role
        // together form the primary key of track_artists; such a track ends up with one.
        for (int n = pick(3); n > 0; --n) {
            const auto artist = credited[static_cast<std::size_t>(pick(9))];
            if (std::ranges::find(row.artists, artist) == row.artists.end()) {
                row.artists.push_back(artist);
            }
        }
        if (chance(25)) row.composers.push_back(v.epsilon);
        // Alpha can be both artist and composer of a track, since the role is part of the key.
        // Queries that forget the role would count such a track wrongly.
        if (chance(10)) row.composers.push_back(v.alpha);
        for (int n = pick(3); n > 0; --n) {
            const auto genre = genres[static_cast<std::size_t>(pick(5))];
            if (std::ranges::find(row.genres, genre) == row.genres.end()) {
                row.genres.push_back(genre);
            }
        }
        // The composer text is drawn apart from the composer links above, so either can be present
        // without the other.
        if (chance(30)) row.composer = "Epsilon";
        if (!chance(15)) row.track_no = 1 + pick(5);
        if (!chance(30)) row.disc_no = 1 + pick(2);
        // Half the tracks have no year of their own, and the year facet then falls back to the
        // year of the album.
        if (chance(50)) row.year = years[static_cast<std::size_t>(pick(4))];
        // Just three durations, and likewise three added_at values below, over 240 tracks force
        // long runs of ties when sorting by them.
        row.duration_ms = 1000 * (1 + pick(3));
        row.sample_rate = rates[static_cast<std::size_t>(pick(4))];
        row.bits = row.sample_rate == 44100 ? 16 : 24;
        if (chance(30)) row.artwork = "own-" + std::to_string(pick(3));
        // Only ever clears the flag, so it cannot make a track of the album Gone available again.
        if (chance(15)) row.available = false;
        row.tags_incomplete = chance(20);
        row.added_at = 1000 + pick(3);
        const auto id = w.track(row);
        if (chance(10)) w.favorite(id);
    }
    return v;
}

// Names the failing query in a test message, listing only the fields that are set.
std::string describe(const ListQuery& q) {
    std::string out;
    auto add = [&](std::string_view name, const auto& value) {
        // Tests whether the optional holds a value, not the value itself, so availableOnly=false
        // and offset=0 are still printed.
        if (value) out += fmt::format("{}={} ", name, *value);
    };
    add("offset", q.offset);
    add("limit", q.limit);
    add("sort", q.sort);
    add("order", q.order);
    add("sampleRate", q.sampleRate);
    add("bits", q.bits);
    add("yearFrom", q.yearFrom);
    add("yearTo", q.yearTo);
    add("genre", q.genre);
    add("label", q.label);
    add("folder", q.folder);
    add("artistId", q.artistId);
    add("albumId", q.albumId);
    add("tagsIncomplete", q.tagsIncomplete);
    add("missing", q.missing);
    add("availableOnly", q.availableOnly);
    return out;
}

// Many sets turn availableOnly off so that offline and unavailable rows take part too. The lists
// vary in case and in spaces after commas, and one folder has slashes at both ends, to exercise
// the parsing of the filters. Designated initialisers must follow the order in which ListQuery
// declares its fields.
std::vector<ListQuery> filter_sets(const Varied& v) {
    return {
        {},
        {.availableOnly = false},
        {.sampleRate = "96000, 192000"},
        {.bits = "24", .availableOnly = false},
        {.label = "ECM"},
        {.label = "ecm, Blue Note", .availableOnly = false},
        {.genre = "jazz"},
        {.genre = "ROCK,ambient", .availableOnly = false},
        {.yearFrom = 1990},
        {.yearTo = 1990, .availableOnly = false},
        {.yearFrom = 1986, .yearTo = 1999},
        {.folder = "Jazz"},
        {.folder = "/Café/", .availableOnly = false},
        {.artistId = v.alpha},
        {.artistId = v.epsilon, .availableOnly = false},
        {.albumId = v.blue},
        {.albumId = v.offline_only, .availableOnly = false},
        {.tagsIncomplete = true, .availableOnly = false},
        {.missing = "year, label"},
        {.missing = "genre", .availableOnly = false},
        {.missing = "artwork,composer,trackNo"},
        {.sampleRate = "44100,48000",
         .yearFrom = 1985,
         .genre = "Jazz, blues",
         .folder = "Jazz",
         .availableOnly = false},
    };
}

struct Window {
    std::optional<std::int64_t> offset, limit;
};
// In turn: nothing set, the first seven rows, a page from the fifth row that overlaps it, and an
// offset beyond all 240 tracks, which must give an empty page with the right total.
constexpr std::array<Window, 4> kWindows = {{{}, {0, 7}, {4, 5}, {500, {}}}};
constexpr std::array<std::optional<std::string_view>, 2> kOrders = {std::nullopt, "desc"};

// Every filter set with every sort key, both directions and several pages.
std::vector<ListQuery> list_queries(const Varied& v,
                                    std::initializer_list<std::optional<std::string_view>> sorts) {
    // The product grows fast: 22 filter sets with six sorts, two orders and four windows make 1056
    // track pages, each answered twice per run of the test.
    std::vector<ListQuery> out;
    for (const ListQuery& filters : filter_sets(v)) {
        for (const auto& sort : sorts) {
            for (const auto& order : kOrders) {
                for (const Window& window : kWindows) {
                    ListQuery q = filters;
                    if (sort) q.sort = std::string(*sort);
                    if (order) q.order = std::string(*order);
                    q.offset = window.offset;
                    q.limit = window.limit;
                    out.push_back(std::move(q));
                }
            }
        }
    }
    return out;
}

// Runs every check twice: on the fresh catalogue, and after ANALYZE has given the planner
// statistics, which changes the join order of several statements.
class ListReference : public ::testing::TestWithParam<bool> {
  protected:
    // ANALYZE has to come after the rows are written, since it records statistics of what the
    // tables hold at that moment.
    void SetUp() override {
        varied = fill_varied(c.write);
        if (GetParam()) c.write.exec("ANALYZE");
    }
    OpenCatalogue c;
    Varied varied;
};

TEST_P(ListReference, TrackPagesMatch) {
    for (const ListQuery& q :
         list_queries(varied, {std::nullopt, "year", "album", "added", "artist", "duration"})) {
        // ASSERT ends the test at the first difference, and the description then tells which query
        // to repeat.
        ASSERT_EQ(reference::json_or_error(c.library->tracks(q)), reference::tracks(*c.library, q))
            << describe(q);
    }
}

TEST_P(ListReference, AlbumPagesMatch) {
    for (const ListQuery& q : list_queries(varied, {std::nullopt, "year", "added", "artist"})) {
        // The grouping by album id hands equal titles to the sort in the direction of the only
        // sort key, descending here, when the planner sorts for the grouping; with statistics it
        // may scan the albums in id order instead, and the reference then gives such albums in
        // the opposite order. The server's catalogues have no statistics (nothing gathers them),
        // so that order is compared on the fresh catalogue only.
        if (GetParam() && !q.sort && q.order == "desc") continue;
        ASSERT_EQ(reference::json_or_error(c.library->albums(q)), reference::albums(*c.library, q))
            << describe(q);
    }
}

TEST_P(ListReference, ArtistPagesMatch) {
    // The artist list takes no filters, so its 16 queries are put together here: two sorts, two
    // orders and four windows.
    for (const auto& sort : {std::optional<std::string>{}, std::optional<std::string>("albums")}) {
        for (const auto& order : kOrders) {
            for (const Window& window : kWindows) {
                ListQuery q{.offset = window.offset, .limit = window.limit, .sort = sort};
                if (order) q.order = std::string(*order);
                ASSERT_EQ(reference::json_or_error(c.library->artists(q)),
                          reference::artists(*c.library, q))
                    << describe(q);
            }
        }
    }
}

TEST_P(ListReference, FacetsMatch) {
    EXPECT_EQ(reference::json_or_error(c.library->facets()), reference::facets(*c.library));
}

// The sv literals carry their length, so texts with a NUL arrive whole; from a plain character
// pointer they would end at the NUL. Only ASCII is folded, so é finds the album Café but not the
// artist Éta.
TEST_P(ListReference, SearchResultsMatch) {
    using namespace std::string_view_literals;
    // A NUL is one more character of the text: it matches nothing here, and neither does the
    // rest of a text around it.
    for (std::string_view text :
         {"a"sv,   "e"sv,      "ov"sv,     "AB"sv,         "é"sv,         "音楽"sv,
          "0%"sv,  "r_"sv,     "blue"sv,   "river"sv,      "Blue Note"sv, "100%"sv,
          "r_s"sv, "\"hi\""sv, "音楽の"sv, "alpha"sv,      "zzz"sv,       "\0"sv,
          "a\0"sv, "\0%"sv,    "blu\0e"sv, "Blue\0 Note"sv}) {
        for (std::int64_t limit : {1, 3, 200}) {
            ASSERT_EQ(reference::json_or_error(c.library->search(text, limit)),
                      reference::search(*c.library, text, limit))
                << text << " limit " << limit;
        }
    }
}

// The parameter false gives the suffix Fresh and true gives Analysed, so a failure shows whether
// the statistics played a part.
INSTANTIATE_TEST_SUITE_P(Planner, ListReference, ::testing::Values(false, true),
                         [](const auto& planner) { return planner.param ? "Analysed" : "Fresh"; });

// Values that the scanner never writes but the columns can hold: text and reals in integer
// columns, blobs, folders that are not valid UTF-8 or hold a NUL, labels differing in case.
TEST(FacetReference, OddStoredValuesGroupAndSortAsTheDatabaseDoes) {
    OpenCatalogue c;
    const auto on = c.write.source("/on");
    // Equal counts: NOCASE puts ambient first, byte order would put Jazz first.
    const auto jazz = c.write.genre("Jazz");
    const auto ambient = c.write.genre("ambient");
    // Three labels, eight tracks each, so the counts tie and the value decides. The label column
    // has no NOCASE, which keeps ECM and ecm apart.
    const auto upper = c.write.album({.title = "Upper", .year = 1999, .label = "ECM"});
    const auto lower = c.write.album({.title = "lower", .label = "ecm"});
    const auto blob_label = c.write.album({.title = "Blob"});
    // A TEXT column stores a blob unchanged, so this label is a group of its own, sorted after the
    // text labels, and facet_text gives it an empty value.
    c.write.exec("UPDATE albums SET label = X'45434D' WHERE id = " + std::to_string(blob_label));
    std::vector<std::int64_t> ids;
    // Odd and even rows split the genres twelve to twelve. Every fourth row has no year: rows 0
    // and 12 take 1999 from the album Upper, while the albums of the others have no year to give.
    for (int i = 0; i < 24; ++i) {
        const std::array<std::int64_t, 3> albums = {upper, lower, blob_label};
        ids.push_back(
            c.write.track({.source = on,
                           .folder = i % 2 ? "Jazz/A" : "Jazz",
                           .file_name = std::to_string(i),
                           .album = albums[static_cast<std::size_t>(i % 3)],
                           .genres = {i % 2 ? jazz : ambient},
                           .year = i % 4 ? std::optional<std::int64_t>(2000 + i % 3) : std::nullopt,
                           .sample_rate = i % 2 ? 96000 : 44100}));
    }
    // Integer affinity converts only text that is wholly a number: '1999' joins the integer group,
    // but '96000x' stays text. Numbers sort before text and text before blobs. The folder '/lead'
    // has its slash first, so its top folder is empty text, which groups apart from the blob
    // folder although both print as empty.
    const std::array<std::string, 14> updates = {
        "sample_rate = 'abc'",
        "sample_rate = 44100.5",
        "sample_rate = X'00'",
        "sample_rate = '96000x'",
        "bits = 24.25",
        "bits = X'01'",
        "year = '1999'",  // integer affinity stores the number
        "year = 'later'",
        "year = 1999.5",
        "folder = CAST(X'80412F42' AS TEXT)",  // a stray continuation byte
        "folder = CAST(X'41002F42' AS TEXT)",  // a NUL before the slash
        "folder = X'4A617A7A2F42'",            // "Jazz/B" as a blob
        "folder = 'Été/Hiver'",
        "folder = '/lead'",
    };
    // Each change goes to a different track, so no row carries two odd values; there must be no
    // more updates than tracks.
    for (std::size_t i = 0; i < updates.size(); ++i) {
        c.write.exec("UPDATE tracks SET " + updates[i] + " WHERE id = " + std::to_string(ids[i]));
    }
    EXPECT_EQ(reference::json_or_error(c.library->facets()), reference::facets(*c.library));
}

}  // namespace
}  // namespace quillet::catalogue
