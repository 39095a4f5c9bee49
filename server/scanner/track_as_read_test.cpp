#include "server/scanner/track_as_read.hpp"

#include <gtest/gtest.h>

#include "model/track_json.hpp"
#include "server/catalogue/mount_fixture.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/scanner/source_scan.hpp"

namespace quillet::scanner {
namespace {

namespace fs = std::filesystem;

std::string json_of(const model::Track& track) {
    std::string out;
    json::append_json(out, track);
    return out;
}

// A file rewritten while the catalogue's disk is full: the catalogue cannot store its rescan, yet
// tells what the next scan will make of it, storing nothing. Once there is room, the scan stores
// that very record; only the artist and the album that the catalogue did not have yet had no id
// before.
TEST(TrackAsRead, TellsWhatAFullCatalogueWillStore) {
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    catalogue::testing::TempFolder root;
    const auto data = root.path() / "data";
    fs::create_directories(data);
    mounts.tmpfs(data, 16 << 20);
    const auto music = root.path() / "music";
    const auto file = music / "A" / "1.flac";
    testing::write_flac(file, {{"TITLE", "One"}, {"ARTIST", "Known"}, {"ALBUM", "Old"}});
    testing::write_flac(music / "B" / "2.flac", {{"TITLE", "Other"}, {"ARTIST", "Kept"}}, 1);
    auto library = catalogue::Library::open(data).value();
    const auto source = testing::MusicLibrary::add(*library, music);
    ASSERT_TRUE(scan_source(*library, source, false));
    const auto id = testing::query_integer(*library, "SELECT id FROM tracks WHERE title = 'One'");

    testing::retag(file, {{"TITLE", "Two"},
                          {"ARTIST", "Kept"},
                          {"ARTIST", "New"},
                          {"ALBUM", "New album"},
                          {"GENRE", "Jazz"}});
    const auto filler = catalogue::testing::fill_file_system(data);
    ASSERT_FALSE(library->create_playlist("x", {})) << "the catalogue still has room";
    ASSERT_FALSE(scan_source(*library, source, false));
    const auto read = track_as_read(*library, id);
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(*read);
    EXPECT_EQ(library->track(id).value()->title, "One");

    fs::remove(filler);
    ASSERT_TRUE(scan_source(*library, source, false));
    auto stored = library->track(id).value().value();
    ASSERT_EQ(stored.title, "Two");
    ASSERT_EQ(stored.artists.size(), 2u);
    stored.artists.pop_back();
    stored.albumId.reset();
    EXPECT_EQ(json_of(**read), json_of(stored));
    EXPECT_EQ(track_as_read(*library, 999).value(), std::nullopt);
}

}  // namespace
}  // namespace quillet::scanner
