/*
 * Checks the fragments built from list queries by comparing exact SQL text and bound values,
 * without opening a database. Tables of cases drive the filters and the page window, and single
 * expectations cover the sort keys, list splitting and id lists. Because the text is compared
 * literally, rewording a condition or reordering the filters breaks these tests even if the rows
 * selected stay the same.
 */
#include "server/catalogue/list_filters.hpp"

#include <gtest/gtest.h>

// Queries are written with designated initialisers naming only the fields a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quillet::catalogue::query {
namespace {

using model::ListQuery;
using sqlite::Value;

// The condition present when a query leaves availableOnly unset. The other cases switch it off so
// that their expected text holds only the filter under test.
constexpr std::string_view kAvailable = " WHERE t.available = 1 AND s.online = 1";

// In the sample rate case "abc" and the empty piece are dropped, "+44100" loses its plus, "+-5" is
// refused and the twenty nines overflow, which leaves three values for three placeholders. The
// label comes before the genres although the query names genre first, because the order is that of
// the code in filters. "Café/" is bound with length 5, its characters, not its 6 bytes.
TEST(ListFilters, EachParameterAddsItsConditionAndValuesInOrder) {
    const struct {
        const char* name;
        ListQuery query;
        std::string text;
        std::vector<Value> values;
    } cases[] = {
        {"nothing", {}, std::string(kAvailable), {}},
        {"availableOnly false", {.availableOnly = false}, "", {}},
        {"sample rates with junk",
         {.sampleRate = " 96000 , abc,, 192000 ,+44100,+-5,99999999999999999999",
          .availableOnly = false},
         " WHERE t.sample_rate IN (?,?,?)",
         {Value(96000), Value(192000), Value(44100)}},
        {"only junk", {.sampleRate = "abc", .availableOnly = false}, "", {}},
        {"repeats kept",
         {.bits = "24,24", .availableOnly = false},
         " WHERE t.bits IN (?,?)",
         {Value(24), Value(24)}},
        {"labels and genres as text",
         {.genre = "jazz, Blues", .label = " ECM ", .availableOnly = false},
         " WHERE al.label IN (?) AND EXISTS (SELECT 1 FROM track_genres tg JOIN genres g ON g.id = "
         "tg.genre_id WHERE tg.track_id = t.id AND g.name IN (?,?))",
         {Value("ECM"), Value("jazz"), Value("Blues")}},
        {"years both ways",
         {.yearFrom = 2000, .yearTo = 1990, .availableOnly = false},
         " WHERE coalesce(t.year, al.year) >= ? AND coalesce(t.year, al.year) <= ?",
         {Value(2000), Value(1990)}},
        {"folder stripped of slashes",
         {.folder = "/Jazz/", .availableOnly = false},
         " WHERE (t.folder = ? OR substr(t.folder, 1, ?) = ?)",
         {Value("Jazz"), Value(5), Value("Jazz/")}},
        {"folder length in characters",
         {.folder = "Café", .availableOnly = false},
         " WHERE (t.folder = ? OR substr(t.folder, 1, ?) = ?)",
         {Value("Café"), Value(5), Value("Café/")}},
        {"folder of slashes only", {.folder = "///", .availableOnly = false}, "", {}},
        {"artist then album",
         {.artistId = 7, .albumId = 9, .availableOnly = false},
         " WHERE (al.album_artist_id = ? OR EXISTS (SELECT 1 FROM track_artists ta WHERE "
         "ta.track_id = t.id AND ta.artist_id = ?)) AND t.album_id = ?",
         {Value(7), Value(7), Value(9)}},
        {"tagsIncomplete false adds nothing",
         {.tagsIncomplete = false, .availableOnly = false},
         "",
         {}},
        {"tagsIncomplete true",
         {.tagsIncomplete = true, .availableOnly = false},
         " WHERE t.tags_incomplete = 1",
         {}},
        {"missing names exact, OR-ed",
         {.missing = "year, Year,cover,label", .availableOnly = false},
         " WHERE (coalesce(t.year, al.year) IS NULL OR al.label IS NULL)",
         {}},
        {"missing unknown names only",
         {.missing = "cover,ARTWORK", .availableOnly = false},
         "",
         {}},
    };
    // Text and values are compared separately, as a wrong count or order of values would not show
    // in the text. The name tells which case failed.
    for (const auto& c : cases) {
        const auto fragment = filters(c.query);
        EXPECT_EQ(fragment.text, c.text) << c.name;
        EXPECT_EQ(fragment.values, c.values) << c.name;
    }
}

// Covers values at and beyond the limits of the page window, then the ORDER BY text.
TEST(ListFilters, PageWindowDirectionAndSortKeys) {
    const struct {
        std::optional<std::int64_t> limit, offset;
        std::int64_t want_limit, want_offset;
    } windows[] = {
        {std::nullopt, std::nullopt, 100, 0},
        {0, -3, 1, 0},
        {-7, 0, 1, 0},
        {5000, 20, 1000, 20},
        {1000, 5, 1000, 5},
        {1, 1, 1, 1},
    };
    // Rows give limit before offset: {0, -3} is raised to limit 1 and offset 0, and {5000, 20} is
    // cut to limit 1000 with its offset kept.
    for (const auto& w : windows) {
        const auto window = page_window({.offset = w.offset, .limit = w.limit});
        EXPECT_EQ(window.limit, w.want_limit);
        EXPECT_EQ(window.offset, w.want_offset);
    }

    // The match is case-sensitive, so "DESC" in capitals counts as unknown and sorts ascending.
    EXPECT_EQ(direction({.order = "desc"}), "DESC");
    EXPECT_EQ(direction({.order = "DESC"}), "ASC");
    EXPECT_EQ(direction({}), "ASC");

    EXPECT_EQ(album_order({.sort = "Year"}), "al.title COLLATE NOCASE ASC");
    // The id turns with the added time, so rows added at the same moment are reversed too.
    EXPECT_EQ(album_order({.sort = "added", .order = "desc"}), "al.added_at DESC, al.id DESC");
    EXPECT_EQ(album_order({.sort = "artist"}),
              "aa.name COLLATE NOCASE ASC, al.year, al.title COLLATE NOCASE");
    // Only the leading key turns to DESC; the album title, disc and track number still ascend
    // within one artist.
    EXPECT_EQ(
        track_order({.sort = "artist", .order = "desc"}),
        "t.artist_display COLLATE NOCASE DESC, al.title COLLATE NOCASE, t.disc_no, t.track_no");
    EXPECT_EQ(track_order({.sort = "duration"}), "t.duration_ms ASC");
    // Text from a request never reaches the statement: an unknown key is the default order.
    EXPECT_EQ(track_order({.sort = "title; DROP TABLE tracks", .order = "desc; --"}),
              "t.title COLLATE NOCASE ASC");
    // The 4 is a result column position, and the name that breaks ties stays ascending.
    EXPECT_EQ(artist_order({.sort = "albums", .order = "desc"}),
              "4 DESC, coalesce(a.sort_name, a.name) COLLATE NOCASE");
    EXPECT_EQ(artist_order({.sort = "name"}), "coalesce(a.sort_name, a.name) COLLATE NOCASE ASC");
}

// The no-break space U+00A0 and the ideographic space U+3000 are trimmed like plain ones, while
// the space inside "Hard Rock" stays.
TEST(ListFilters, ListsAreSplitAtCommasAndTrimmedOfUnicodeSpace) {
    EXPECT_EQ(split_list("\u00a0Jazz\u3000,, Hard Rock ,"),
              (std::vector<std::string>{"Jazz", "Hard Rock"}));
    EXPECT_TRUE(split_list("").empty());
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the case would fail if ids ever
    // passed through floating point.
    EXPECT_EQ(id_list({4, -2, 9007199254740993}), "4,-2,9007199254740993");
}

}  // namespace
}  // namespace quillet::catalogue::query
