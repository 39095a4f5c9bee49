/*
 * Checks the album review list and the quality label against small catalogues whose content is
 * known exactly. Each review test opens a catalogue of its own, writes rows through `write` and
 * reads them back with `review_albums(issue, q, offset, limit)`. An answer holds one page of rows
 * and the total of all matches, which differ once the window is smaller than the list. Tracks
 * decide much of the outcome: an album is listed through its tracks, and its counts, folder and
 * quality are gathered from them.
 */
#include <gtest/gtest.h>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/quality.hpp"

namespace quillet::catalogue {
namespace {

using testing::names_of;
using testing::OpenCatalogue;
using Names = std::vector<std::string>;

// The rate is shown in kilohertz, with a decimal only where the division by 1000 leaves one: 96000
// gives "96", 88200 gives "88.2". Zeros are printed as they are.
TEST(Quality, BitsAndKilohertzWholeOrWithOneDecimal) {
    struct Case {
        std::int64_t bits;
        std::int64_t rate;
        std::string label;
    };
    for (const auto& [bits, rate, label] : std::vector<Case>{{16, 44100, "16/44.1"},
                                                             {24, 96000, "24/96"},
                                                             {24, 352800, "24/352.8"},
                                                             {24, 88200, "24/88.2"},
                                                             {24, 176400, "24/176.4"},
                                                             {16, 48000, "16/48"},
                                                             {24, 192000, "24/192"},
                                                             {0, 0, "0/0"}}) {
        EXPECT_EQ(admin::quality(bits, rate), label) << bits << " " << rate;
    }
}

// One album per kind of issue, each with exactly that issue, plus a healthy one.
struct IssueCatalogue : OpenCatalogue {
    // These initializers run after the base has opened the catalogue and before the constructor
    // body, which needs all three ids.
    std::int64_t source = write.source("/music");
    std::int64_t offline = write.source("/away", false);
    std::int64_t genre = write.genre("Jazz");

    // An album with every field and one track; `missing` names an album column left null.
    void album(const std::string& title, testing::TrackRow track, std::string missing = "") {
        track.album =
            write.album({.title = title, .year = 2000, .label = "Label", .artwork = "cover"});
        // A row that names no source has 0 here and goes to the online one; only "Offline" brings
        // its own.
        if (track.source == 0) track.source = source;
        track.folder = title;
        write.track(track);
        if (!missing.empty()) {
            // The column name is joined into the text because SQL cannot bind a name as a
            // parameter. The album is written complete first, so the nulled column is its only
            // gap.
            write.exec("UPDATE albums SET " + missing +
                       " = NULL WHERE id = " + std::to_string(*track.album));
        }
    }

    // Each title names the issue its album has, so the expected lists below can be read without
    // looking up rows.
    IssueCatalogue() {
        album("Healthy", {.genres = {genre}});
        album("NoYear", {.genres = {genre}}, "year");
        album("NoCover", {.genres = {genre}}, "artwork_hash");
        album("NoLabel", {.genres = {genre}}, "label");
        album("NoGenre", {});
        album("Damaged", {.genres = {genre}, .metadata_damaged = true});
        album("Incomplete", {.genres = {genre}, .tags_incomplete = true});
        album("Offline", {.source = offline, .genres = {genre}});
        album("Missing", {.genres = {genre}, .available = false});
        // An album without tracks never shows.
        write.album({.title = "Empty"});
    }

    // Uses EXPECT and a plain return because the ASSERT macros return void and cannot stand in a
    // function with a result. The limit of 100 exceeds the nine listed albums, so the total must
    // equal the number of rows.
    Names titles(std::string_view issue, std::string_view q = "") {
        auto page = library->review_albums(issue, q, 0, 100);
        EXPECT_TRUE(page);
        if (!page) return {};
        EXPECT_EQ(page->total, static_cast<std::int64_t>(page->items.size()));
        return names_of(page->items);
    }
};

TEST(AlbumReview, EachIssueSelectsItsAlbums) {
    IssueCatalogue c;
    // In title order, with "Healthy" included and "Empty" absent, since it has no track.
    const Names all = {"Damaged", "Healthy", "Incomplete", "Missing", "NoCover",
                       "NoGenre", "NoLabel", "NoYear",     "Offline"};
    struct Case {
        std::string issue;
        Names titles;
    };
    // "any" leaves out a missing label and unavailable files, which are found only under their own
    // names. Names are matched exactly: "Year" is as unknown as "nonsense", and an unknown name
    // filters nothing instead of failing.
    for (const auto& [issue, titles] : std::vector<Case>{
             {"any", {"Damaged", "Incomplete", "NoCover", "NoGenre", "NoYear"}},
             {"year", {"NoYear"}},
             {"cover", {"NoCover"}},
             {"label", {"NoLabel"}},
             {"genre", {"NoGenre"}},
             {"damaged", {"Damaged"}},
             {"incomplete", {"Incomplete"}},
             {"unavailable", {"Missing", "Offline"}},
             {"", all},
             {"Year", all},
             {"nonsense", all},
         }) {
        EXPECT_EQ(c.titles(issue), titles) << issue;
    }
}

TEST(AlbumReview, RowCountsOverTheAlbumsTracks) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    const auto offline = c.write.source("/away", false);
    const auto band = c.write.artist("Band");
    const auto jazz = c.write.genre("Jazz");
    const auto album = c.write.album(
        {.title = "Mixed", .artist = band, .year = 1970, .label = "L", .artwork = "x"});
    // The folder "B/disc2" is written before "A/disc1", so the folder expected below is the first
    // in text order and not the first one stored.
    c.write.track({.source = source,
                   .folder = "B/disc2",
                   .file_name = "1.flac",
                   .album = album,
                   .genres = {jazz},
                   .sample_rate = 44100,
                   .bits = 24,
                   .tags_incomplete = true});
    // Unavailable in itself although its source is online, while the next track is on an offline
    // source; together they make the two unavailable tracks. This is also the only track without a
    // genre.
    c.write.track({.source = source,
                   .folder = "A/disc1",
                   .file_name = "2.flac",
                   .album = album,
                   .sample_rate = 96000,
                   .bits = 16,
                   .available = false,
                   .metadata_damaged = true});
    c.write.track({.source = offline,
                   .folder = "C",
                   .file_name = "3.flac",
                   .album = album,
                   .genres = {jazz},
                   .tags_incomplete = true});
    const auto bare = c.write.album({.title = "Bare"});
    c.write.track({.source = offline, .folder = "D", .file_name = "4.flac", .album = bare});

    auto page = c.library->review_albums("", "", 0, 100);
    ASSERT_TRUE(page);
    // Must stop the test on failure, since the rows are indexed next.
    ASSERT_EQ(page->items.size(), 2u);
    const auto& bare_row = page->items[0];
    EXPECT_EQ(bare_row.title, "Bare");
    // Columns never written come back as unset optionals, not as empty text or zero.
    EXPECT_FALSE(bare_row.artist || bare_row.year || bare_row.label || bare_row.artwork);
    // The only track of "Bare" is on the offline source, so the whole album counts as unavailable.
    EXPECT_EQ(bare_row.unavailable, bare_row.trackCount);

    const auto& row = page->items[1];
    EXPECT_EQ(row.id, album);
    EXPECT_EQ(row.artist, "Band");
    EXPECT_EQ(row.year, 1970);
    EXPECT_EQ(row.label, "L");
    EXPECT_EQ(row.artwork, "x");
    EXPECT_EQ(row.trackCount, 3);
    EXPECT_EQ(row.folder, "A/disc1");
    EXPECT_EQ(row.tracksWithoutGenre, 1);
    EXPECT_EQ(row.tagsIncomplete, 2);
    EXPECT_EQ(row.metadataDamaged, 1);
    EXPECT_EQ(row.unavailable, 2);
    // The largest depth and the largest rate, each from its own track.
    EXPECT_EQ(row.quality, "24/96");
}

// Titles compare without regard to case, so "abc", "ABC" and "Abc" tie and keep the order in which
// they were written, that of their ids. A comparison by bytes would put "ABC" first among them.
TEST(AlbumReview, PagingIsHeldToItsRangeAndOrderedByTitleThenId) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    const std::vector<std::string> titles = {"abc", "ABC", "b", "A", "Abc"};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        const auto album = c.write.album({.title = titles[i]});
        c.write.track({.source = source, .file_name = std::to_string(i), .album = album});
    }
    // Checks the total on each call: it stays 5 whatever the window, even when the page is empty.
    auto page = [&](std::int64_t offset, std::int64_t limit) {
        auto result = c.library->review_albums("", "", offset, limit);
        EXPECT_TRUE(result);
        if (result) {
            EXPECT_EQ(result->total, 5);
        }
        return result ? names_of(result->items) : Names{};
    };
    EXPECT_EQ(page(0, 100), (Names{"A", "abc", "ABC", "Abc", "b"}));
    // A limit below 1 is raised to 1, here and for -5 below.
    EXPECT_EQ(page(0, 0), (Names{"A"}));
    // A negative offset starts at the first row and does not shorten the page: -10 with limit 2
    // still gives two rows.
    EXPECT_EQ(page(-10, 2), (Names{"A", "abc"}));
    EXPECT_EQ(page(3, -5), (Names{"Abc"}));
    EXPECT_EQ(page(4, 100), (Names{"b"}));
    // An offset just past the last row is an empty page, not an error.
    EXPECT_TRUE(page(5, 100).empty());
}

TEST(AlbumReview, AtMostFiveHundredRowsPerPage) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    // Counts from 1 to 501 inside SQL, one album more than a page may hold, with two statements
    // instead of a thousand separate writes.
    c.write.exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501) "
        "INSERT INTO albums (id, group_key, title, added_at) SELECT i, 'k' || i, 'Album ' || i, 1 "
        "FROM n");
    // One track for each album, taking the album's id for its link and its path; without tracks
    // the albums would not be listed.
    c.write.exec(
        "INSERT INTO tracks (source_id, rel_path, folder, file_name, size, mtime, title, "
        "duration_ms, sample_rate, bits, channels, total_samples, flac_md5, stream_info, "
        "audio_offset, album_id, added_at) SELECT " +
        std::to_string(source) +
        ", 'f' || id, '', 'f' || id, 1, 1, 't', 1, 44100, 16, 2, 1, 'x', zeroblob(34), 0, id, 1 "
        "FROM albums");
    auto page = c.library->review_albums("", "", 0, 1000);
    ASSERT_TRUE(page);
    // The cap of 500 shortens the page alone; the total still counts all 501.
    EXPECT_EQ(page->total, 501);
    EXPECT_EQ(page->items.size(), 500u);
}

TEST(AlbumReview, SearchMatchesTitleArtistOrFolderLiterally) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    const auto band = c.write.artist("The Band");
    // Shared by all calls of `album`, so file names differ even between the two tracks in "y/CD2".
    int files = 0;
    struct File {
        std::string folder;
        std::int64_t bits = 16;
        bool damaged = false;
    };
    auto album = [&](const std::string& title, std::optional<std::int64_t> artist,
                     std::vector<File> tracks) {
        const auto id = c.write.album({.title = title, .artist = artist});
        for (const auto& file : tracks) {
            c.write.track({.source = source,
                           .folder = file.folder,
                           .file_name = std::to_string(++files),
                           .album = id,
                           .bits = file.bits,
                           .metadata_damaged = file.damaged});
        }
    };
    // Pairs that tell a literal search from a pattern: as wildcards, "%" would match every title
    // and "_" would find "axb" too.
    album("100% Pure", std::nullopt, {{"p"}});
    album("1000 Pure", std::nullopt, {{"q"}});
    album("a_b", std::nullopt, {{"r"}});
    album("axb", std::nullopt, {{"s"}});
    album("Live", band, {{"t"}});
    album("Split", std::nullopt, {{"x/cd1", 16, true}, {"y/CD2", 24}, {"y/CD2", 16}});
    // The length is given because a string built from the bare literal would end at the NUL.
    album("Odd", std::nullopt, {{std::string("n\0L", 3)}});

    struct Case {
        std::string q;
        Names titles;
    };
    // Spaces around the text are dropped, so blanks alone match everything. The last two cases
    // would find albums if the text were cut at its NUL: "a" and "%" both occur in titles.
    for (const auto& [q, titles] : std::vector<Case>{
             {"%", {"100% Pure"}},
             {"_", {"a_b"}},
             {"  pure  ", {"100% Pure", "1000 Pure"}},
             {"band", {"Live"}},
             {"   ", {"100% Pure", "1000 Pure", "a_b", "axb", "Live", "Odd", "Split"}},
             {"\\", {}},
             // A NUL is an ordinary character of the text, ASCII case still ignored.
             {std::string("\0", 1), {"Odd"}},
             {std::string("N\0l", 3), {"Odd"}},
             {std::string("a\0b", 3), {}},
             {std::string("%\0", 2), {}},
         }) {
        auto page = c.library->review_albums("", q, 0, 100);
        ASSERT_TRUE(page) << q;
        EXPECT_EQ(names_of(page->items), titles) << q;
        EXPECT_EQ(page->total, static_cast<std::int64_t>(titles.size())) << q;
    }

    // Found only through some of its folders, an album is made of those tracks alone.
    auto page = c.library->review_albums("", "cd2", 0, 100);
    ASSERT_TRUE(page);
    ASSERT_EQ(names_of(page->items), (Names{"Split"}));
    EXPECT_EQ(page->items[0].trackCount, 2);
    EXPECT_EQ(page->items[0].folder, "y/CD2");
    // The depth of 24 comes from one "y/CD2" track; the other has 16.
    EXPECT_EQ(page->items[0].quality, "24/44.1");
    // The issue condition too sees only those tracks: the damaged file is in the other folder.
    EXPECT_EQ(c.library->review_albums("damaged", "cd2", 0, 100)->total, 0);
    // "split" matches the title, so all three tracks take part, the damaged one in "x/cd1"
    // included.
    EXPECT_EQ(c.library->review_albums("damaged", "split", 0, 100)->total, 1);
}

// With no rows at all, an issue and a search together still succeed, with a total of zero.
TEST(AlbumReview, EmptyCatalogue) {
    OpenCatalogue c;
    auto page = c.library->review_albums("any", "x", 0, 100);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->total, 0);
    EXPECT_TRUE(page->items.empty());
}

}  // namespace
}  // namespace quillet::catalogue
