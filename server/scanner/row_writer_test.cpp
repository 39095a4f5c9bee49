/*
 * Checks what the row writer leaves in the catalogue for parsed files, reading it back with plain
 * SQL. The fixture's tests build ScannedFile records in memory, hand them to write_track one at a
 * time or to a BatchWriter, and compare albums, artists, links, tracks and search rows with
 * literal rows. gtest builds a new fixture object for each test, and the literal ids and counts
 * rely on the writes of that test alone. The last test needs no library and checks only the
 * duration arithmetic.
 */
#include "server/catalogue/row_writer.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "server/scanner/file_names.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::scanner {
namespace {

using testing::query;
using testing::query_integer;
using testing::Rows;

// Builds a full record from a path and tags without opening a file. Every record gets the same
// audio identity, which the writer does not take for a duplicate: two paths written without an
// existing id become two tracks.
catalogue::ScannedFile parsed(const std::string& rel_path, formats::TrackTags tags = {}) {
    catalogue::ScannedFile p;
    auto parts = path_parts(rel_path);
    p.rel_path = rel_path;
    p.folder = parts.folder;
    p.file_name = parts.file_name;
    // Has to come before tags is moved from on the next line. Without a title tag the stem is
    // used, so "a.flac" is titled "a".
    p.title = tags.title.value_or(parts.stem);
    p.tags = std::move(tags);
    p.format = "flac";
    p.sample_rate = 44100;
    p.bits = 16;
    p.channels = 2;
    // 441 samples at 44100 Hz are exactly 10 ms, the duration_ms expected below.
    p.total_samples = 441;
    // The bytes not named here are zero, so the stored text is "abcd" followed by 28 zeros.
    p.audio_identity = {0xab, 0xcd};
    p.stream_info.fill(7);
    p.audio_offset = 8192;
    p.metadata_end = 8192;
    return p;
}

// Leaving out album_artist keeps it unset, which makes the writer group the album by folder
// instead of by artist.
formats::TrackTags album(std::string title,
                         std::optional<std::string> album_artist = std::nullopt) {
    formats::TrackTags tags;
    tags.album = std::move(title);
    tags.album_artist = std::move(album_artist);
    return tags;
}

class RowWriter : public ::testing::Test {
  protected:
    // Writes one track, over the row `existing` if given, and returns its id. An error is thrown,
    // which gtest reports as a failure of the running test, so callers use the id unchecked. The
    // writer connection is held for this call only.
    std::int64_t write(const catalogue::ScannedFile& p,
                       std::optional<std::int64_t> existing = std::nullopt) {
        auto db = music.library().pool().write();
        auto id = catalogue::write_track(*db, music.source, existing, p);
        if (!id) throw std::runtime_error(id.error().message);
        return *id;
    }
    // Values come back as text, a null as "NULL" and a real number with six decimals; expected
    // rows are spelled that way.
    Rows rows(const std::string& sql) { return query(music.library(), sql); }

    testing::MusicLibrary music;
};

TEST_F(RowWriter, GroupsAlbumsByTitleAndAlbumArtistOrByFolder) {
    write(parsed("x/1.flac", album("Abbey Road", "The Beatles")));
    write(parsed("y/2.flac", album("ABBEY ROAD", "the beatles")));
    // The same title without an album artist stays two albums, one per folder; with album artist
    // "X" the two folders below share one.
    write(parsed("A/Live/1.flac", album("Live")));
    write(parsed("B/Live/1.flac", album("Live")));
    write(parsed("C/Live/1.flac", album("Live", "X")));
    write(parsed("D/Live/1.flac", album("Live", "X")));
    // The group key folds case beyond ASCII, so these two files share an album although their
    // artist names become two rows.
    write(parsed("e/1.flac", album("Homogenic", "BJÖRK")));
    write(parsed("f/1.flac", album("Homogenic", "björk")));
    // Without an album tag the title is the name of the file's own folder; a file at the root has
    // none and falls to "Unknown Album".
    write(parsed("Artist/Some Album/1.flac"));
    write(parsed("loose.flac"));
    // The key holds an unprintable separator, character 31, shown as '|' here. Ordering by id
    // lists albums as they were created, and each title keeps the spelling of its first file.
    EXPECT_EQ(
        rows("SELECT al.title, replace(al.group_key, char(31), '|'), count(t.id) "
             "FROM albums al JOIN tracks t ON t.album_id = al.id GROUP BY al.id ORDER BY al.id"),
        (Rows{{"Abbey Road", "abbey road|artist:the beatles", "2"},
              {"Live", "live|folder:A/Live", "1"},
              {"Live", "live|folder:B/Live", "1"},
              {"Live", "live|artist:x", "2"},
              {"Homogenic", "homogenic|artist:björk", "2"},
              {"Some Album", "some album|folder:Artist/Some Album", "1"},
              {"Unknown Album", "unknown album|folder:", "1"}}));
    // Artist names ignore ASCII case only.
    EXPECT_EQ(rows("SELECT name FROM artists ORDER BY id"),
              (Rows{{"The Beatles"}, {"X"}, {"BJÖRK"}, {"björk"}}));
}

TEST_F(RowWriter, FillsEmptyAlbumValuesButNeverOverwritesThem) {
    formats::TrackTags first = album("Album", "A");
    write(parsed("1.flac", first));
    // The three titles differ only in case and so meet in one album. The first file brings no year
    // or label, the second fills in 1999 and "Label", and the third's 2001 and "Other" are
    // dropped.
    formats::TrackTags second = album("album", "A");
    second.year = 1999;
    second.label = "Label";
    write(parsed("2.flac", second));
    formats::TrackTags third = album("ALBUM", "A");
    third.year = 2001;
    third.label = "Other";
    write(parsed("3.flac", third));
    EXPECT_EQ(rows("SELECT title, year, label FROM albums"), (Rows{{"Album", "1999", "Label"}}));
}

TEST_F(RowWriter, LinksArtistsComposersAndGenresWithTheirPositions) {
    formats::TrackTags several;
    several.artist = "A; B";
    several.artists = {"A", "B"};
    // With several artists the sort name goes to the first one only, and the single MusicBrainz id
    // to none, as it cannot be told whose it is. The file with "C" alone does pass its id on.
    several.artist_sort = "Sort A";
    several.mb_artist_id = "mbid-several";
    several.composers = {"X", "Y"};
    several.genres = {"Rock", "Pop"};
    const auto a = write(parsed("a.flac", several));
    formats::TrackTags single;
    single.artists = {"C"};
    single.mb_artist_id = "mbid-c";
    write(parsed("c.flac", single));
    // With no artist tag the album artist is linked in the artist role, at position 0.
    formats::TrackTags by_album_artist;
    by_album_artist.album_artist = "V";
    const auto v = write(parsed("v.flac", by_album_artist));

    EXPECT_EQ(rows("SELECT ar.name, ta.role, ta.position, ar.sort_name, ar.mb_artist_id "
                   "FROM track_artists ta JOIN artists ar ON ar.id = ta.artist_id "
                   "WHERE ta.track_id = " +
                   std::to_string(a) + " ORDER BY ta.role, ta.position"),
              (Rows{{"A", "artist", "0", "Sort A", "NULL"},
                    {"B", "artist", "1", "NULL", "NULL"},
                    {"X", "composer", "0", "NULL", "NULL"},
                    {"Y", "composer", "1", "NULL", "NULL"}}));
    EXPECT_EQ(rows("SELECT mb_artist_id FROM artists WHERE name = 'C'"), (Rows{{"mbid-c"}}));
    EXPECT_EQ(rows("SELECT ar.name, ta.role, ta.position FROM track_artists ta JOIN artists ar "
                   "ON ar.id = ta.artist_id WHERE ta.track_id = " +
                   std::to_string(v)),
              (Rows{{"V", "artist", "0"}}));
    // The track row joins composers with "; " and takes the artist text from the tag as it was,
    // not from the list.
    EXPECT_EQ(rows("SELECT composer, artist_display FROM tracks WHERE id = " + std::to_string(a)),
              (Rows{{"X; Y", "A; B"}}));
    // The search row joins composers with a plain space, and its artist text ends in a space that
    // the literal must keep.
    EXPECT_EQ(rows("SELECT title, artist, album, composer FROM tracks_fts WHERE rowid = " +
                   std::to_string(a)),
              (Rows{{"a", "A; B ", "Unknown Album", "X Y"}}));
    EXPECT_EQ(rows("SELECT g.name FROM track_genres tg JOIN genres g ON g.id = tg.genre_id "
                   "WHERE tg.track_id = " +
                   std::to_string(a) + " ORDER BY g.name"),
              (Rows{{"Pop"}, {"Rock"}}));
}

TEST_F(RowWriter, RewritesATrackInPlaceKeepingItsIdAndAddedAt) {
    formats::TrackTags rock = album("Album", "A");
    rock.title = "Old";
    rock.genres = {"Rock"};
    rock.artists = {"P"};
    const auto id = write(parsed("t.flac", rock));
    // Sets values that a fresh insert would not give, so the check below can tell them apart:
    // added_at must survive the rewrite as 5, while available must return to 1.
    music.catalogue.write.exec("UPDATE tracks SET added_at = 5, available = 0");

    formats::TrackTags jazz = album("Album", "A");
    jazz.title = "New";
    jazz.genres = {"jazz"};
    jazz.artists = {"Q"};
    // A new path on an existing id is what a scan writes for a moved file; rel_path, folder and
    // file_name must all follow.
    catalogue::ScannedFile moved = parsed("sub/t2.flac", jazz);
    EXPECT_EQ(write(moved, id), id);
    EXPECT_EQ(rows("SELECT title, rel_path, folder, file_name, added_at, available FROM tracks"),
              (Rows{{"New", "sub/t2.flac", "sub", "t2.flac", "5", "1"}}));
    // The new links take the place of the old ones: "Rock" and "P" must no longer be linked.
    EXPECT_EQ(rows("SELECT g.name FROM track_genres tg JOIN genres g ON g.id = tg.genre_id"),
              (Rows{{"jazz"}}));
    EXPECT_EQ(rows("SELECT ar.name FROM track_artists ta JOIN artists ar ON ar.id = ta.artist_id"),
              (Rows{{"Q"}}));
    // The old genre stays until the scan's finalisation; the search row is replaced.
    EXPECT_EQ(query_integer(music.library(), "SELECT count(*) FROM genres"), 2);
    EXPECT_EQ(rows("SELECT title FROM tracks_fts"), (Rows{{"New"}}));
}

// A batch writes its links a few rows per statement: every link must land once, in order, across
// statements of every size, and a link a track names twice is written once.
TEST_F(RowWriter, WritesEveryLinkOfABatchOnce) {
    {
        // The inner block ends the batch writer and gives up the connection before the tables are
        // read.
        auto db = music.library().pool().write();
        catalogue::BatchWriter writer(*db, music.source);
        for (int n = 0; n < 71; ++n) {
            formats::TrackTags tags;
            // "Ann" is artist and composer of the same track, which makes two links, as they
            // differ in role.
            tags.artists = {"Ann", "Bo " + std::to_string(n % 3)};
            tags.composers = {"Ann"};
            // "Rock" and "ROCK" are one genre, so each track has two genre links, not three.
            tags.genres = {"Rock", "ROCK", "Jazz " + std::to_string(n % 2)};
            ASSERT_TRUE(
                writer.write_track(std::nullopt, parsed("f/" + std::to_string(n) + ".flac", tags)));
        }
        ASSERT_TRUE(writer.finish());
    }
    // Grouping by position too makes a misplaced link show up as an extra row, and a doubled one
    // as a count that is too high. 71 tracks over n % 3 give 24, 24 and 23.
    EXPECT_EQ(rows("SELECT ar.name, ta.role, ta.position, count(*) FROM track_artists ta "
                   "JOIN artists ar ON ar.id = ta.artist_id GROUP BY 1, 2, 3 ORDER BY 1, 2"),
              (Rows{{"Ann", "artist", "0", "71"},
                    {"Ann", "composer", "0", "71"},
                    {"Bo 0", "artist", "1", "24"},
                    {"Bo 1", "artist", "1", "24"},
                    {"Bo 2", "artist", "1", "23"}}));
    // Of n from 0 to 70, 36 are even and 35 odd.
    EXPECT_EQ(
        rows("SELECT g.name, count(*) FROM track_genres tg JOIN genres g ON g.id = tg.genre_id "
             "GROUP BY 1 ORDER BY 1"),
        (Rows{{"Jazz 0", "36"}, {"Jazz 1", "35"}, {"Rock", "71"}}));
    // Links go in track by track, as they would one statement at a time.
    EXPECT_EQ(query_integer(music.library(),
                            "SELECT count(*) FROM track_artists a JOIN track_artists b "
                            "ON b.rowid = a.rowid + 1 WHERE b.track_id < a.track_id"),
              0);
}

// Track ids are used again once the highest rows are gone, and a deleted track row may leave
// its search row behind: a new track must replace it, not stand beside it.
TEST_F(RowWriter, NewTracksReplaceSearchRowsLeftAtTheirIds) {
    for (const char* name : {"a.flac", "b.flac", "c.flac"})
        write(parsed(name));
    // Frees ids 2 and 3. The three tracks written next take 2, 3 and 4: two ids that had a search
    // row before and one that never did.
    music.catalogue.write.exec("DELETE FROM tracks WHERE id > 1");
    {
        auto db = music.library().pool().write();
        catalogue::BatchWriter writer(*db, music.source);
        for (const char* name : {"x.flac", "y.flac", "z.flac"}) {
            ASSERT_TRUE(writer.write_track(std::nullopt, parsed(name)));
        }
        ASSERT_TRUE(writer.finish());
    }
    EXPECT_EQ(rows("SELECT id, title FROM tracks ORDER BY id"),
              (Rows{{"1", "a"}, {"2", "x"}, {"3", "y"}, {"4", "z"}}));
    // Must match the track rows id for id; a title "b" or "c" here would be a leftover.
    EXPECT_EQ(rows("SELECT rowid, title FROM tracks_fts ORDER BY rowid"),
              (Rows{{"1", "a"}, {"2", "x"}, {"3", "y"}, {"4", "z"}}));
}

TEST_F(RowWriter, StoresStreamValuesAndOneArtworkRowPerPicture) {
    catalogue::ScannedFile p = parsed("a.flac");
    p.artwork = catalogue::ScannedArtwork{"0123456789abcdef0123456789abcdef", 500, 400};
    p.artwork_origin = "embedded";
    // An unset metadata_end is stored as metadata_damaged 1; the second file keeps its value and
    // gets 0.
    p.metadata_end.reset();
    p.tags.rg_track_gain = -6.5;
    write(p);
    catalogue::ScannedFile q = parsed("b.flac");
    // Same hash with another size and origin: the artwork row of the first file stays as it is,
    // and both tracks point to it.
    q.artwork = catalogue::ScannedArtwork{"0123456789abcdef0123456789abcdef", 1, 1};
    q.artwork_origin = "folder";
    q.format = "wav";
    write(q);
    EXPECT_EQ(rows("SELECT hash, origin, width, height FROM artwork"),
              (Rows{{"0123456789abcdef0123456789abcdef", "embedded", "500", "400"}}));
    EXPECT_EQ(rows("SELECT duration_ms, flac_md5, length(stream_info), audio_offset, "
                   "metadata_damaged, tags_incomplete, format, rg_track_gain, composer, "
                   "artwork_hash FROM tracks ORDER BY id"),
              (Rows{{"10", "abcd0000000000000000000000000000", "34", "8192", "1", "0", "flac",
                     "-6.500000", "NULL", "0123456789abcdef0123456789abcdef"},
                    {"10", "abcd0000000000000000000000000000", "34", "8192", "0", "0", "wav",
                     "NULL", "NULL", "0123456789abcdef0123456789abcdef"}}));
}

TEST(Duration, RoundsHalvesAwayFromZeroAndClamps) {
    EXPECT_EQ(catalogue::duration_ms(441, 44100), 10);
    // A sample rate of zero gives 0 instead of a division by zero.
    EXPECT_EQ(catalogue::duration_ms(441, 0), 0);
    EXPECT_EQ(catalogue::duration_ms(1, 2000), 1);  // 0.5 ms
    EXPECT_EQ(catalogue::duration_ms(1, 3000), 0);
    // At 1 Hz this is about 1.8e22 ms, beyond the signed 64-bit range of about 9.2e18, so the
    // result stops at the maximum instead of wrapping.
    EXPECT_EQ(catalogue::duration_ms(std::numeric_limits<std::uint64_t>::max(), 1),
              std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace quillet::scanner
