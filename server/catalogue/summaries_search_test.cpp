/*
 * Exercises the catalogue's counts, genre list, facets and text search on small catalogues written
 * row by row through the fixture. The two summary tests open their own catalogue, while the search
 * tests work on one set of rows that SetUp writes afresh for each test. Results are flattened to
 * names or value and count pairs and compared as ordered lists, so a wrong sort order fails just
 * as a missing row does. Changing a row in SetUp can therefore shift the expected lists of several
 * search tests.
 */
#include <gtest/gtest.h>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;
using Values = std::vector<std::pair<std::string, std::int64_t>>;

// Keeps the facet's order, so comparing with a literal list checks the sorting as well as the
// counts.
Values values(const std::vector<model::FacetValue>& facet) {
    Values out;
    for (const auto& v : facet)
        out.emplace_back(v.value, v.count);
    return out;
}

using Names = std::vector<std::string>;

// With no tracks the id range that facets() reads falls back to 0 and 0, and each facet must come
// out empty rather than as an error.
TEST(Summaries, EmptyCatalogue) {
    OpenCatalogue c;
    auto counts = c.library->counts();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->tracks, 0);
    EXPECT_EQ(counts->albums, 0);
    EXPECT_TRUE(c.library->genres()->empty());
    auto facets = c.library->facets();
    ASSERT_TRUE(facets);
    EXPECT_TRUE(facets->sampleRates.empty() && facets->bits.empty() && facets->years.empty() &&
                facets->genres.empty() && facets->labels.empty() && facets->folders.empty());
}

TEST(Summaries, CountsGenresAndFacetsOverPlayableTracks) {
    OpenCatalogue c;
    const auto on = c.write.source("/on");
    const auto off = c.write.source("/off", false);
    const auto jazz = c.write.genre("Jazz");
    const auto ambient = c.write.genre("ambient");
    c.write.genre("Unused");
    const auto dated = c.write.album({.title = "Dated", .year = 1999, .label = "ECM"});
    const auto other = c.write.album({.title = "Other", .label = "ecm"});
    // Has no year of its own, so the year facet takes 1999 from its album.
    c.write.track({.source = on,
                   .folder = "A/B",
                   .file_name = "1",
                   .album = dated,
                   .genres = {jazz, ambient},
                   .sample_rate = 192000,
                   .bits = 24});
    // Its own year 2005 is what counts; the album has none. It shares the top folder "A" with the
    // first track.
    c.write.track({.source = on,
                   .folder = "A/C/D",
                   .file_name = "2",
                   .album = other,
                   .genres = {jazz},
                   .year = 2005,
                   .sample_rate = 96000,
                   .bits = 24});
    // No album, genre or folder: it adds nothing to years, labels or genres, but still counts
    // under 16 bits and the empty folder.
    c.write.track({.source = on, .file_name = "3", .sample_rate = 96000});
    // Unavailable, so it must appear nowhere below: neither folder "Z" nor a second track for
    // 1999.
    c.write.track(
        {.source = on, .folder = "Z", .file_name = "4", .album = dated, .available = false});
    // Available but on an offline source: left out of the counts and facets, yet included in the
    // genre list.
    c.write.track(
        {.source = off, .folder = "Off", .file_name = "5", .album = dated, .genres = {jazz}});

    auto counts = c.library->counts();
    ASSERT_TRUE(counts);
    EXPECT_EQ(counts->tracks, 3);
    // The track without an album has a null album id, which count(DISTINCT) skips.
    EXPECT_EQ(counts->albums, 2);

    // The genre list looks at availability only, not at the source being online.
    auto genres = c.library->genres();
    ASSERT_TRUE(genres);
    // "Unused" has no track and drops out of the join. Sorting without regard to case puts
    // "ambient" first; a bytewise sort would start with "Jazz".
    ASSERT_EQ(testing::names_of(*genres), (Names{"ambient", "Jazz"}));
    // Tracks 1, 2 and 5; tracks 1 and 5 share an album, hence two albums for three tracks.
    EXPECT_EQ((*genres)[1].trackCount, 3);
    EXPECT_EQ((*genres)[1].albumCount, 2);

    auto facets = c.library->facets();
    ASSERT_TRUE(facets);
    // Sorted as numbers: as text, "192000" would come before "96000".
    EXPECT_EQ(values(facets->sampleRates), (Values{{"96000", 2}, {"192000", 1}}));
    EXPECT_EQ(values(facets->bits), (Values{{"16", 1}, {"24", 2}}));
    EXPECT_EQ(values(facets->years), (Values{{"1999", 1}, {"2005", 1}}));
    // By count descending. Jazz has 2 here against 3 in the genre list, because the offline track
    // is not playable.
    EXPECT_EQ(values(facets->genres), (Values{{"Jazz", 2}, {"ambient", 1}}));
    // Labels differing only in case stay apart, unlike genre names; with equal counts the value
    // decides the order.
    EXPECT_EQ(values(facets->labels), (Values{{"ECM", 1}, {"ecm", 1}}));
    // "A/B" and "A/C/D" both reduce to "A", so their counts add up to 2.
    EXPECT_EQ(values(facets->folders), (Values{{"", 1}, {"A", 2}}));
}

class Search : public ::testing::Test {
  protected:
    // The "Abba" artists are decoys: one is credited only as composer, one only as album artist,
    // one not at all. "Abba Unplayable" is an album without tracks.
    void SetUp() override {
        const auto on = c.write.source("/on");
        const auto off = c.write.source("/off", false);
        const auto band = c.write.artist("100% Band", "Band, 100%");
        const auto under = c.write.artist("Under_score");
        const auto composer = c.write.artist("Abba Composer");
        const auto head = c.write.artist("Abba Head");
        c.write.artist("Abba Nobody");
        const auto album = c.write.album({.title = "Abbey 100% Live", .artist = head});
        c.write.album({.title = "Abba Unplayable"});
        c.write.track({.source = on,
                       .file_name = "1",
                       .title = "say \"hi\" now",
                       .artist_display = "100% Band",
                       .album = album,
                       .artists = {band},
                       .composers = {composer}});
        c.write.track({.source = on,
                       .file_name = "2",
                       .title = "Abcde",
                       .artist_display = "XY",
                       .artists = {under}});
        c.write.track(
            {.source = on, .file_name = "3", .title = "音楽の時間", .artist_display = "x"});
        c.write.track({.source = on, .file_name = "4", .title = "gone abc", .available = false});
        c.write.track({.source = off, .file_name = "5", .title = "far ABC"});
    }
    // A failed search is reported with its message and then yields an empty result, so the test
    // goes on to its own comparisons.
    model::SearchResult search(std::string_view text, std::int64_t limit = 50) {
        auto result = c.library->search(text, limit);
        EXPECT_TRUE(result) << result.error().message;
        return result.value_or(model::SearchResult{});
    }
    OpenCatalogue c;
};

TEST_F(Search, ShortTextsUseLikeLongerOnesTheTrigramIndex) {
    // Two characters: LIKE over title and artist, any ASCII case.
    EXPECT_EQ(testing::names_of(search("AB").tracks), (Names{"Abcde", "far ABC"}));
    // Found through the artist text "XY"; the title "Abcde" does not contain it.
    EXPECT_EQ(testing::names_of(search("xy").tracks), Names{"Abcde"});
    // Three or more: the full-text index, any case, substring anywhere.
    EXPECT_EQ(testing::names_of(search("  abc ").tracks), (Names{"Abcde", "far ABC"}));
    EXPECT_EQ(testing::names_of(search("live").tracks), Names{"say \"hi\" now"});  // album column
    EXPECT_EQ(testing::names_of(search("音楽の").tracks), Names{"音楽の時間"});
    // Two characters but six bytes: length has to be counted in characters, since a trigram index
    // finds nothing for fewer than three.
    EXPECT_EQ(testing::names_of(search("音楽").tracks), Names{"音楽の時間"});
    // A track of an offline source is found, with available false.
    auto far = search("far");
    ASSERT_EQ(far.tracks.size(), 1u);
    EXPECT_FALSE(far.tracks[0].available);
}

TEST_F(Search, RequestTextIsMatchedLiterally) {
    EXPECT_EQ(testing::names_of(search("\"hi\"").tracks), Names{"say \"hi\" now"});
    // Taken as query syntax, the quote and OR would change the search; as plain text no track
    // contains it.
    EXPECT_EQ(testing::names_of(search("\" OR x").tracks), Names{});
    EXPECT_EQ(testing::names_of(search("100%").albums), Names{"Abbey 100% Live"});
    EXPECT_EQ(testing::names_of(search("0%").artists), Names{"100% Band"});
    EXPECT_EQ(testing::names_of(search("r_s").artists), Names{"Under_score"});
    EXPECT_EQ(testing::names_of(search("r_").artists), Names{"Under_score"});
    // Were the underscore a wildcard, "e_" would match the "er" in "Under_score".
    EXPECT_EQ(testing::names_of(search("e_").artists), Names{});
    EXPECT_EQ(testing::names_of(search("*").tracks), Names{});
}

TEST_F(Search, AlbumsNeedAPlayableTrackAndArtistsATrackCredit) {
    auto abba = search("abb");
    EXPECT_EQ(testing::names_of(abba.albums),
              Names{"Abbey 100% Live"});  // also matched by its artist
    EXPECT_EQ(testing::names_of(abba.artists),
              Names{});  // composer, album artist and uncredited left out
    EXPECT_EQ(testing::names_of(search("band, 1").artists), Names{"100% Band"});  // by sort name
    // The title has no "head"; the album is found by its artist "Abba Head".
    EXPECT_EQ(testing::names_of(search("head").albums), Names{"Abbey 100% Live"});
}

TEST_F(Search, EmptyTextAndLimits) {
    auto empty = search(" \u3000\t ");
    EXPECT_TRUE(empty.tracks.empty() && empty.albums.empty() && empty.artists.empty());
    // Limits below 1 act as 1. Passed straight to SQLite, 0 would return no rows and a negative
    // limit all three.
    EXPECT_EQ(search("a", 0).tracks.size(), 1u);
    EXPECT_EQ(search("a", -4).tracks.size(), 1u);
    EXPECT_EQ(search("a", 1000).tracks.size(), 3u);
}

}  // namespace
}  // namespace quillet::catalogue
