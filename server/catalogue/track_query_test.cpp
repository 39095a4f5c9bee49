/*
 * Checks how tracks are read, mostly through the Library methods track, tracks_by_ids and tracks,
 * on a fresh catalogue filled by the fixture's writer. One test needs no catalogue and compares
 * the two statement heads as text. The others cover the mapping of columns to fields, a column of
 * the wrong type, order across chunks, and the filters, sorting and paging of a list. Expected
 * values are literals, so changing a row set up in a test changes what its later lines must
 * expect.
 */
#include "server/catalogue/track_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;

// Sets two tracks against each other: `full` takes its year and artwork from its album, while
// `bare` has no album and brings its own.
TEST(TrackRecord, EveryFieldComesFromItsColumn) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    const auto offline = c.write.source("/offline", false);
    const auto band = c.write.artist("Band");
    const auto guest = c.write.artist("Guest");
    const auto writer = c.write.artist("Writer");
    // Added out of name order, so the sorted genres expected below cannot come from the order of
    // insertion.
    const auto rock = c.write.genre("rock");
    const auto ambient = c.write.genre("Ambient");
    const auto jazz = c.write.genre("jazz");
    const auto album =
        c.write.album({.title = "Record", .artist = band, .year = 1999, .artwork = "albumart"});
    // Neighbouring columns get different values, such as track 1 and disc 2, so a shifted index
    // shows. The size is 2^53 + 1, which a double cannot hold: a detour through floating point
    // would end in 992 instead of 993.
    const auto full = c.write.track({.source = source,
                                     .folder = "A/B",
                                     .file_name = "01.flac",
                                     .title = "Song",
                                     .artist_display = "Band feat. Guest",
                                     .album = album,
                                     .artists = {band, guest},
                                     .composers = {writer},
                                     .genres = {rock, ambient, jazz},
                                     .composer = "Writer",
                                     .track_no = 1,
                                     .disc_no = 2,
                                     .duration_ms = 1234,
                                     .sample_rate = 96000,
                                     .bits = 24,
                                     .track_gain = -6.5,
                                     .tags_incomplete = true,
                                     .added_at = 77,
                                     .size = 9'007'199'254'740'993,
                                     .format = "alac"});
    c.write.favorite(full);
    const auto bare =
        c.write.track({.source = offline, .title = "Loose", .year = 2001, .artwork = "own"});

    auto found = c.library->track(full);
    ASSERT_TRUE(found && *found);
    const model::Track& t = **found;
    EXPECT_EQ(t.title, "Song");
    EXPECT_EQ(t.artist, "Band feat. Guest");
    // Two and not three: Writer is given as a composer and must not appear among the artists.
    ASSERT_EQ(t.artists.size(), 2u);
    EXPECT_EQ(t.artists[0].name, "Band");
    EXPECT_EQ(t.artists[1].id, guest);
    EXPECT_EQ(t.albumId, album);
    EXPECT_EQ(t.album, "Record");
    EXPECT_EQ(t.albumArtist, "Band");
    EXPECT_EQ(t.trackNo, 1);
    EXPECT_EQ(t.discNo, 2);
    EXPECT_EQ(t.year, 1999);  // the album's year
    EXPECT_EQ(t.composer, "Writer");
    EXPECT_EQ(t.genres, (std::vector<std::string>{"Ambient", "jazz", "rock"}));
    EXPECT_EQ(t.durationMs, 1234);
    EXPECT_EQ(t.format.codec, "alac");
    EXPECT_EQ(t.format.sampleRate, 96000);
    EXPECT_EQ(t.format.bitsPerSample, 24);
    // The channels and the md5 are not set above; both expected values are the fixture's defaults.
    EXPECT_EQ(t.format.channels, 2);
    EXPECT_EQ(t.format.md5, "00112233445566778899aabbccddeeff");
    EXPECT_EQ(t.replayGain.trackGain, -6.5);
    // No album peak was given, and a null column must come back as no value, not as 0.
    EXPECT_EQ(t.replayGain.albumPeak, std::nullopt);
    EXPECT_EQ(t.artwork, "albumart");
    EXPECT_EQ(t.folder, "A/B");
    EXPECT_EQ(t.fileName, "01.flac");
    EXPECT_EQ(t.size, 9'007'199'254'740'993);
    EXPECT_TRUE(t.available);
    EXPECT_TRUE(t.tagsIncomplete);
    EXPECT_FALSE(t.metadataDamaged);
    EXPECT_TRUE(t.favorite);
    EXPECT_EQ(t.addedAt, 77);

    // A track without an album must still be found, which the LEFT JOINs ensure; an inner join
    // would drop the row.
    auto loose = c.library->track(bare);
    ASSERT_TRUE(loose && *loose);
    EXPECT_EQ((*loose)->albumId, std::nullopt);
    EXPECT_EQ((*loose)->album, std::nullopt);
    EXPECT_EQ((*loose)->albumArtist, std::nullopt);
    EXPECT_EQ((*loose)->year, 2001);
    EXPECT_EQ((*loose)->artwork, "own");
    EXPECT_TRUE((*loose)->artists.empty());
    EXPECT_FALSE((*loose)->available);  // its source is offline
    EXPECT_FALSE((*loose)->favorite);

    // An unknown id is a success that holds no track. An error would not compare equal to nullopt,
    // so this line tells the two apart.
    EXPECT_EQ(c.library->track(bare + 1), std::nullopt);
}

// A page picked on the id head must see the rows and joins of the full head.
TEST(TrackRecord, IdHeadHasTheJoinsOfTheFullHead) {
    // Cuts each head from its last " FROM tracks " onwards. The favorites subquery in TRACK_SELECT
    // has a FROM of its own, but it reads playlist_items and so does not match.
    const auto from = [](std::string_view head) {
        return head.substr(head.rfind(" FROM tracks "));
    };
    EXPECT_EQ(from(query::TRACK_ID_SELECT), from(query::TRACK_SELECT));
    EXPECT_TRUE(query::TRACK_ID_SELECT.starts_with("SELECT t.id FROM "));
}

TEST(TrackRecord, DamagedRowIsAnErrorNotACrash) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    const auto id = c.write.track({.source = source});
    // SQLite keeps the word as text because it cannot be converted to a number, which gives the
    // row a column of the wrong type.
    c.write.exec("UPDATE tracks SET duration_ms = 'long' WHERE id = " + std::to_string(id));
    auto found = c.library->track(id);
    ASSERT_FALSE(found);
    // Index 10 is duration_ms, counted from 0 in TRACK_SELECT. The error comes from the row's
    // status and passes up through query_tracks to the caller.
    EXPECT_EQ(found.error().message, "invalid column type TEXT at index 10, expected INTEGER");
}

TEST(TracksInOrder, FollowsTheCallersIdsInChunks) {
    OpenCatalogue c;
    const auto source = c.write.source("/music");
    std::vector<std::int64_t> ids;
    // 1200 tracks need three chunks of 500, 500 and 200, so the test crosses two chunk borders.
    for (int i = 0; i < 1200; ++i) {
        ids.push_back(c.write.track({.source = source,
                                     .file_name = std::to_string(i) + ".flac",
                                     .title = "T" + std::to_string(i)}));
    }
    // Asked for in reverse, so results left in ascending id order, or ordered only within a chunk,
    // would fail.
    std::vector<std::int64_t> wanted(ids.rbegin(), ids.rend());
    auto tracks = c.library->tracks_by_ids(wanted);
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 1200u);
    EXPECT_TRUE(std::ranges::equal(*tracks, wanted, {}, &model::Track::id));

    // One id comes twice and 999999 belongs to no track, so four ids give three records.
    const std::vector<std::int64_t> repeated{ids[4], ids[2], ids[4], 999999};
    auto some = c.library->tracks_by_ids(repeated);
    ASSERT_TRUE(some);
    EXPECT_EQ(testing::names_of(*some), (std::vector<std::string>{"T4", "T2", "T4"}));
    EXPECT_TRUE(c.library->tracks_by_ids({})->empty());
}

// Of the five tracks, three can be played; one is marked unavailable and one has an offline
// source. That gives the totals of 3 by default and 5 with availableOnly off.
TEST(TrackList, FiltersSortingPagingAndTotals) {
    OpenCatalogue c;
    const auto on = c.write.source("/on");
    const auto off = c.write.source("/off", false);
    const auto jazz = c.write.genre("Jazz");
    // Bravo has no year and alpha has 1990, so the two tracks on Bravo are the ones that the
    // missing year filter finds.
    const auto ecm = c.write.album({.title = "Bravo", .label = "ECM"});
    const auto other = c.write.album({.title = "alpha", .year = 1990, .label = "ecm"});
    c.write.track({.source = on,
                   .folder = "Jazz",
                   .file_name = "1",
                   .title = "c",
                   .artist_display = "Zed",
                   .album = ecm,
                   .genres = {jazz},
                   .track_no = 2,
                   .disc_no = 1,
                   .duration_ms = 30,
                   .sample_rate = 96000});
    c.write.track({.source = on,
                   .folder = "Jazz/Blue Note",
                   .file_name = "2",
                   .title = "B",
                   .artist_display = "Zed",
                   .album = ecm,
                   .track_no = 1,
                   .disc_no = 1,
                   .duration_ms = 10,
                   .sample_rate = 192000});
    c.write.track({.source = on,
                   .folder = "Jazzy",
                   .file_name = "3",
                   .title = "a",
                   .artist_display = "amy",
                   .album = other,
                   .duration_ms = 20});
    c.write.track({.source = on, .file_name = "4", .title = "D gone", .available = false});
    c.write.track({.source = off, .file_name = "5", .title = "E offline"});

    // Returns the total beside the titles of the page, since the total counts all matches before
    // offset and limit cut the list.
    auto page = [&](model::ListQuery q) {
        auto result = c.library->tracks(q);
        EXPECT_TRUE(result) << result.error().message;
        return std::pair(result->total, testing::names_of(result->items));
    };
    using Titles = std::vector<std::string>;
    // Titles sort without regard to case; in byte order "B" would come before "a".
    EXPECT_EQ(page({}), std::pair(std::int64_t{3}, Titles{"a", "B", "c"}));
    EXPECT_EQ(page({.availableOnly = false}).first, 5);
    // The outer slashes do not matter and subfolders count, so Jazz and Jazz/Blue Note match.
    // Jazzy only shares the leading letters and is left out.
    EXPECT_EQ(page({.folder = "/Jazz/"}), std::pair(std::int64_t{2}, Titles{"B", "c"}));
    // The genre was stored as "Jazz", so this filter ignores case, unlike the label filter.
    EXPECT_EQ(page({.genre = "jazz"}).second, Titles{"c"});
    EXPECT_EQ(page({.label = "ecm"}).second, Titles{"a"});  // labels match exactly
    // Either rate is enough, and the space after the comma is ignored.
    EXPECT_EQ(page({.sampleRate = "96000, 192000"}).second, (Titles{"B", "c"}));
    // A range whose start lies after its end matches nothing; the bounds are not swapped.
    EXPECT_EQ(page({.yearFrom = 2000, .yearTo = 1990}).first, 0);
    EXPECT_EQ(page({.missing = "year"}).second, (Titles{"B", "c"}));
    // Descending order puts both Zed tracks before amy, but the tie between them still runs
    // upwards, B before c.
    EXPECT_EQ(page({.sort = "artist", .order = "desc"}).second, (Titles{"B", "c", "a"}));
    EXPECT_EQ(page({.sort = "duration", .order = "desc"}).second, (Titles{"c", "a", "B"}));
    EXPECT_EQ(page({.sort = "album"}).second, (Titles{"a", "B", "c"}));
    EXPECT_EQ(page({.offset = 1, .limit = 1}), std::pair(std::int64_t{3}, Titles{"B"}));
    // An offset past the end gives an empty page and still the full total.
    EXPECT_EQ(page({.offset = 10}), std::pair(std::int64_t{3}, Titles{}));
    // A negative limit yields one item. Passed on to SQLite as it is, it would mean no limit at
    // all.
    EXPECT_EQ(page({.limit = -5}).second.size(), 1u);
    // Request text reaches the statement only as bound values.
    EXPECT_EQ(page({.genre = "x') OR 1=1 --", .label = "'; DROP TABLE tracks; --"}).first, 0);
    // Shows that the table and its rows outlived the query above.
    EXPECT_EQ(page({}).first, 3);
}

}  // namespace
}  // namespace quillet::catalogue
