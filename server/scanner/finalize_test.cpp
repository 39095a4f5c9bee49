/*
 * Checks what finalize settles across the tracks of a library: an album's artist, its cover, and
 * which rows are no longer needed. The tests write tracks straight through write_track, with no
 * audio files behind them, then run finalize on the database and read the outcome back with SQL.
 * The tracks have to be written first, because finalize works on the rows it finds. write() and
 * finalize_all() each take the pool's write handle for the length of their own call.
 */
#include "server/catalogue/scan_finalize.hpp"

#include <gtest/gtest.h>

#include <string>

#include "server/catalogue/row_writer.hpp"
#include "server/scanner/file_names.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::scanner {
namespace {

using testing::Rows;

// The tables below fill this by position and leave out trailing members, which are then empty; a
// new member belongs at the end.
struct Track {
    std::string rel_path;
    std::vector<std::string> artists;
    std::optional<std::string> album_artist;
    std::optional<std::string> cover;
    std::vector<std::string> genres;
    std::optional<std::string> album;
};

class Finalize : public ::testing::Test {
  protected:
    // With `existing` set to a track's id, that row is written over instead of a new one being
    // added.
    std::int64_t write(const Track& t, std::optional<std::int64_t> existing = std::nullopt) {
        catalogue::ScannedFile p;
        auto parts = path_parts(t.rel_path);
        p.rel_path = t.rel_path;
        p.folder = parts.folder;
        p.file_name = parts.file_name;
        p.title = parts.stem;
        p.tags.artists = t.artists;
        p.tags.album_artist = t.album_artist;
        p.tags.album = t.album;
        p.tags.genres = t.genres;
        if (t.cover) {
            p.artwork = catalogue::ScannedArtwork{*t.cover, 1, 1};
            p.artwork_origin = "embedded";
        }
        p.format = "flac";
        auto db = music.library().pool().write();
        auto id = catalogue::write_track(*db, music.source, existing, p);
        // Throws because gtest's ASSERT macros work only in functions that return void, as
        // finalize_all does.
        if (!id) throw std::runtime_error(id.error().message);
        return *id;
    }
    void finalize_all() {
        auto db = music.library().pool().write();
        auto done = catalogue::finalize(*db);
        ASSERT_TRUE(done) << done.error().message;
    }
    Rows rows(const std::string& sql) { return testing::query(music.library(), sql); }

    testing::MusicLibrary music;
};

// No track here has an album tag, so the expected titles are the folder names. Solo goes to "A"
// although its second track also lists "B", while Mix has a track by "B" alone and becomes
// "Various Artists". In Tagged the album artist "X" outweighs the differing track artists.
TEST_F(Finalize, GivesFolderAlbumsTheirOneArtistOrVariousArtists) {
    for (const auto& t : std::vector<Track>{{"Mix/1.flac", {"A"}},
                                            {"Mix/2.flac", {"A"}},
                                            {"Mix/3.flac", {"B"}},
                                            {"Solo/1.flac", {"A"}},
                                            {"Solo/2.flac", {"A", "B"}},
                                            {"Solo/3.flac", {"A"}},
                                            {"Mix2/1.flac", {"B"}},
                                            {"Mix2/2.flac", {"C"}},
                                            {"Nobody/1.flac", {}},
                                            {"Tagged/1.flac", {"A"}, "X"},
                                            {"Tagged/2.flac", {"B"}, "X"}}) {
        write(t);
    }
    finalize_all();
    finalize_all();  // a later run finds "Various Artists" again by name
    const Rows expected{{"Mix", "Various Artists"},
                        {"Mix2", "Various Artists"},
                        {"Nobody", "NULL"},
                        {"Solo", "A"},
                        {"Tagged", "X"}};
    EXPECT_EQ(rows("SELECT al.title, coalesce(ar.name, 'NULL') FROM albums al LEFT JOIN artists ar "
                   "ON ar.id = al.album_artist_id ORDER BY al.title"),
              expected);
    EXPECT_EQ(testing::query_integer(music.library(),
                                     "SELECT count(*) FROM artists WHERE name = 'Various Artists'"),
              1);
}

// In Most, h1 wins by two tracks to one, and the track without a cover has no say. In Tie each
// hash has one track, and h1 is expected although h2 was written first.
TEST_F(Finalize, SetsEachAlbumsCoverToTheOneMostOfItsTracksCarry) {
    for (const auto& t : std::vector<Track>{{"Most/1.flac", {}, {}, "h1"},
                                            {"Most/2.flac", {}, {}, "h1"},
                                            {"Most/3.flac", {}, {}, "h0"},
                                            {"Most/4.flac", {}, {}, {}},
                                            {"Tie/1.flac", {}, {}, "h2"},
                                            {"Tie/2.flac", {}, {}, "h1"},
                                            {"None/1.flac", {}, {}, {}},
                                            {"Gone/1.flac", {}, {}, "h3"}}) {
        write(t);
    }
    // The planted hash shows that finalize clears a cover no track carries. Gone's only track is
    // marked unavailable, yet its album still gets h3.
    music.catalogue.write.exec(
        "UPDATE albums SET artwork_hash = 'stale' WHERE title = 'None';"
        "UPDATE tracks SET available = 0 WHERE rel_path = 'Gone/1.flac'");
    finalize_all();
    EXPECT_EQ(rows("SELECT title, coalesce(artwork_hash, 'NULL') FROM albums ORDER BY title"),
              (Rows{{"Gone", "h3"}, {"Most", "h1"}, {"None", "NULL"}, {"Tie", "h1"}}));
}

TEST_F(Finalize, RemovesAlbumsArtistsAndGenresNothingRefersTo) {
    const auto moved = write({"a/1.flac", {"Kept"}, "Old Artist", {}, {"Rock", "Pop"}, "Old"});
    write({"b/1.flac", {"Kept"}, {}, {}, {"Pop"}, "Other"});
    // Writing over the first track leaves "Old", "Old Artist" and "Rock" without a track. "Kept"
    // and "Pop" are still in use and must stay.
    write({"a/1.flac", {"Kept"}, {}, {}, {"Pop"}, "New"}, moved);
    finalize_all();
    EXPECT_EQ(rows("SELECT title FROM albums ORDER BY title"), (Rows{{"New"}, {"Other"}}));
    EXPECT_EQ(rows("SELECT name FROM artists ORDER BY name"), (Rows{{"Kept"}}));
    EXPECT_EQ(rows("SELECT name FROM genres ORDER BY name"), (Rows{{"Pop"}}));
}

}  // namespace
}  // namespace quillet::scanner
