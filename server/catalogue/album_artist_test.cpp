/*
 * Checks how the library reads albums, artists and track files from the catalogue, and how it
 * rewrites the stored layout of one track. Each test builds its own OpenCatalogue, fills it
 * through c.write, keeps the ids that the writes return and then queries c.library. Lookups of one
 * record answer in two layers: the outer result tells whether the query ran, the inner optional
 * whether the record exists. That is why a found record is checked with both, and an unknown id is
 * compared with nullopt.
 */
#include <gtest/gtest.h>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;

using Names = std::vector<std::string>;

// Each album passes or fails the default filters for one reason: Mixed has two playable tracks,
// Gone has only an unavailable track, and Far has only a track on an offline source.
TEST(Albums, FiguresFollowTheTracksThatPassTheFilters) {
    OpenCatalogue c;
    const auto on = c.write.source("/on");
    const auto off = c.write.source("/off", false);
    const auto band = c.write.artist("Band");
    const auto mixed =
        c.write.album({.title = "Mixed", .artist = band, .year = 2000, .added_at = 5});
    const auto gone = c.write.album({.title = "Gone", .added_at = 5});
    const auto far = c.write.album({.title = "Far", .added_at = 4});
    c.write.track({.source = on,
                   .file_name = "a",
                   .album = mixed,
                   .duration_ms = 100,
                   .sample_rate = 44100,
                   .bits = 16});
    c.write.track({.source = on,
                   .file_name = "b",
                   .album = mixed,
                   .duration_ms = 200,
                   .sample_rate = 96000,
                   .bits = 24});
    c.write.track({.source = on, .file_name = "c", .album = gone, .available = false});
    c.write.track({.source = off, .file_name = "d", .album = far});

    // An empty query still leaves out unavailable and offline tracks, so Mixed alone remains. Its
    // duration is the sum 100 + 200, while sample rate and bit depth are the highest among its
    // tracks.
    auto list = c.library->albums({});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->total, 1);
    ASSERT_EQ(list->items.size(), 1u);
    const model::Album& a = list->items[0];
    EXPECT_EQ(a.title, "Mixed");
    ASSERT_TRUE(a.artist);
    EXPECT_EQ(a.artist->name, "Band");
    EXPECT_EQ(a.trackCount, 2);
    EXPECT_EQ(a.durationMs, 300);
    EXPECT_EQ(a.maxSampleRate, 96000);
    EXPECT_EQ(a.maxBitsPerSample, 24);

    // The filter narrows the figures as well as the list: only track b has this rate, so Mixed
    // shows 1 track and 200 ms instead of 2 and 300.
    auto hi_res = c.library->albums({.sampleRate = "96000"});
    ASSERT_TRUE(hi_res);
    EXPECT_EQ(hi_res->items.at(0).trackCount, 1);
    EXPECT_EQ(hi_res->items.at(0).durationMs, 200);

    auto everything = c.library->albums({.sort = "artist", .availableOnly = false});
    ASSERT_TRUE(everything);
    EXPECT_EQ(everything->total, 3);
    // No album artist sorts first ascending; ties by year, then title.
    EXPECT_EQ(testing::names_of(everything->items), (Names{"Far", "Gone", "Mixed"}));
    EXPECT_EQ(everything->items[1].artist, std::nullopt);
    // Mixed and Gone share added_at 5, so the tie-break decides between them. When the sort has a
    // single key, the album id follows that key's direction, which puts Gone, written later,
    // before Mixed.
    auto newest = c.library->albums({.sort = "added", .order = "desc", .availableOnly = false});
    ASSERT_TRUE(newest);
    EXPECT_EQ(testing::names_of(newest->items), (Names{"Gone", "Mixed", "Far"}));

    // The detail counts every track but lists only those of online sources.
    auto detail = c.library->album(gone);
    ASSERT_TRUE(detail && *detail);
    EXPECT_EQ((*detail)->album.trackCount, 1);
    ASSERT_EQ((*detail)->tracks.size(), 1u);
    EXPECT_FALSE((*detail)->tracks[0].available);
    auto distant = c.library->album(far);
    ASSERT_TRUE(distant && *distant);
    EXPECT_EQ((*distant)->album.trackCount, 1);
    EXPECT_TRUE((*distant)->tracks.empty());
    // This passes only when the query succeeds and finds no album; a database error would not
    // compare equal to nullopt.
    EXPECT_EQ(c.library->album(far + 100), std::nullopt);

    // Far and Gone drop out because this lookup accepts only available tracks of online sources.
    // Mixed is asked for twice but returned once, since the first match takes it out of the map of
    // rows read.
    const std::vector<std::int64_t> ids{far, mixed, gone, mixed};
    auto by_ids = c.library->albums_by_ids(ids);
    ASSERT_TRUE(by_ids);
    EXPECT_EQ(testing::names_of(*by_ids), Names{"Mixed"});
    EXPECT_TRUE(c.library->albums_by_ids({})->empty());
}

// The tracks are written out of order, so insertion order cannot satisfy the check. Titles repeat
// the file names because the expected list compares names, while the last sort key is the file
// name.
TEST(Albums, DetailOrdersByDiscTrackAndFileName) {
    OpenCatalogue c;
    const auto on = c.write.source("/on");
    const auto album = c.write.album({.title = "Two discs"});
    c.write.track({.source = on,
                   .file_name = "d2t1",
                   .title = "d2t1",
                   .album = album,
                   .track_no = 1,
                   .disc_no = 2});
    // A missing disc number counts as disc 1, so this track follows d1t1 and stays ahead of d2t1.
    c.write.track({.source = on,
                   .file_name = "nodisc-t2",
                   .title = "nodisc-t2",
                   .album = album,
                   .track_no = 2});
    c.write.track({.source = on,
                   .file_name = "d1t1",
                   .title = "d1t1",
                   .album = album,
                   .track_no = 1,
                   .disc_no = 1});
    c.write.track({.source = on,
                   .file_name = "b-untracked",
                   .title = "b-untracked",
                   .album = album,
                   .disc_no = 1});
    // With neither disc nor track number, this sorts within disc 1 ahead of the numbered tracks,
    // since SQLite puts NULL first. It ties with b-untracked there, and the file name settles it.
    c.write.track(
        {.source = on, .file_name = "a-untracked", .title = "a-untracked", .album = album});
    auto detail = c.library->album(album);
    ASSERT_TRUE(detail && *detail);
    EXPECT_EQ(testing::names_of((*detail)->tracks),
              (Names{"a-untracked", "b-untracked", "d1t1", "nodisc-t2", "d2t1"}));
}

TEST(Artists, ListAndDetailFollowTheCredits) {
    OpenCatalogue c;
    const auto on = c.write.source("/on");
    const auto off = c.write.source("/off", false);
    const auto alpha = c.write.artist("Alpha");
    const auto beta = c.write.artist("beta", "Aardvark");
    const auto composer = c.write.artist("Composer Only");
    const auto head = c.write.artist("Head Only");
    const auto own =
        c.write.album({.title = "Own", .artist = alpha, .year = 2001, .artwork = "dated"});
    // No track is ever written for this album, so it can show where an artist's album count and
    // artwork differ from the albums listed in the detail.
    c.write.album({.title = "Undated", .artist = alpha, .artwork = "undated"});
    const auto headed = c.write.album({.title = "Headed", .artist = head, .year = 1990});
    const auto others = c.write.album({.title = "Others", .artist = beta});
    // Alpha is credited here both as artist and as composer, yet the track must add only one to
    // its count.
    c.write.track({.source = on,
                   .file_name = "1",
                   .title = "own song",
                   .album = own,
                   .artists = {alpha},
                   .composers = {alpha, composer}});
    c.write.track({.source = on,
                   .file_name = "2",
                   .title = "guest spot",
                   .album = others,
                   .artists = {beta, alpha}});
    c.write.track(
        {.source = on, .file_name = "3", .title = "loose", .artists = {alpha}, .available = false});
    c.write.track({.source = off,
                   .file_name = "4",
                   .title = "far away",
                   .album = others,
                   .artists = {alpha}});
    // Head Only has no credit on any track and reaches the artist list through this album alone.
    c.write.track({.source = on,
                   .file_name = "5",
                   .title = "headed",
                   .album = headed,
                   .composers = {composer}});

    // No track lies in this folder, yet three artists come back: the artist list does not apply
    // the folder filter.
    auto list = c.library->artists({.folder = "ignored", .availableOnly = false});
    ASSERT_TRUE(list);
    EXPECT_EQ(list->total, 3);  // the composer alone is not listed
    // beta sorts by its sort name.
    EXPECT_EQ(testing::names_of(list->items), (Names{"beta", "Alpha", "Head Only"}));
    const model::Artist& a = list->items[1];
    EXPECT_EQ(a.albumCount, 2);
    // Tracks 1 to 4, including the unavailable one and the one on the offline source, because
    // availableOnly is false.
    EXPECT_EQ(a.trackCount, 4);
    EXPECT_EQ(a.artwork, "undated");  // albums without year come first
    EXPECT_EQ(list->items[2].artwork, std::nullopt);
    auto by_albums = c.library->artists({.sort = "albums", .order = "desc"});
    ASSERT_TRUE(by_albums);
    EXPECT_EQ(testing::names_of(by_albums->items), (Names{"Alpha", "beta", "Head Only"}));
    // The total counts the artists before paging, so it stays 3 on a page of one.
    auto second = c.library->artists({.offset = 1, .limit = 1});
    ASSERT_TRUE(second);
    EXPECT_EQ(second->total, 3);
    EXPECT_EQ(testing::names_of(second->items), Names{"Alpha"});

    auto detail = c.library->artist(alpha);
    ASSERT_TRUE(detail && *detail);
    // An album without tracks is counted above but never listed (the scan removes such albums).
    EXPECT_EQ(testing::names_of((*detail)->albums), Names{"Own"});
    // Not its own album's track, not the offline one; the unavailable one stays, marked so.
    EXPECT_EQ(testing::names_of((*detail)->appearsOn), (Names{"loose", "guest spot"}));
    EXPECT_FALSE((*detail)->appearsOn[0].available);

    // A composer credit is not enough for the artist list, but it does bring tracks into the
    // detail's appearsOn.
    auto only_composer = c.library->artist(composer);
    ASSERT_TRUE(only_composer && *only_composer);
    EXPECT_EQ(testing::names_of((*only_composer)->appearsOn), (Names{"headed", "own song"}));
    EXPECT_EQ(c.library->artist(composer + 100), std::nullopt);
}

// Both sources name the same directory, one with a trailing separator and one without, so equal
// relative files must give the same path.
TEST(TrackFileLookup, JoinsTheRootWhateverItsSeparatorAndIgnoresAvailability) {
    OpenCatalogue c;
    const auto slash = c.write.source("/srv/music/");
    const auto plain = c.write.source("/srv/music", false);
    const auto a = c.write.track({.source = slash, .folder = "A", .file_name = "x.flac"});
    const auto b =
        c.write.track({.source = plain, .folder = "A", .file_name = "x.flac", .format = "wav"});
    // The two adjacent literals join into one blob of 21 + 13 = 34 bytes. Its second byte is 0x11,
    // which the check on index 1 relies on.
    c.write.exec(
        "UPDATE tracks SET stream_info = x'00112233445566778899aabbccddeeff0011223344"
        "5566778899aabbccddeeff0011' WHERE id = " +
        std::to_string(a));
    auto first = c.library->track_file(a);
    auto second = c.library->track_file(b);
    ASSERT_TRUE(first && *first && second && *second);
    EXPECT_EQ((*first)->path, std::filesystem::path("/srv/music/A/x.flac"));
    EXPECT_EQ((*second)->path, (*first)->path);
    EXPECT_EQ((*first)->rel_path, "A/x.flac");
    EXPECT_EQ((*first)->stream_info.size(), 34u);
    EXPECT_EQ((*first)->stream_info[1], 0x11);
    // Neither the offset nor the modification time is set above, so these are the defaults for a
    // written track; changing them in the fixture breaks this test.
    EXPECT_EQ((*first)->audio_offset, 8192);
    EXPECT_EQ((*first)->mtime, 5);
    EXPECT_TRUE((*first)->available);
    EXPECT_EQ((*first)->format, "flac");
    // The file is still found although its source is offline; the lookup reports that state
    // instead of hiding the row.
    EXPECT_FALSE((*second)->available);
    EXPECT_EQ((*second)->source_id, plain);
    EXPECT_EQ((*second)->format, "wav");
    EXPECT_EQ(c.library->track_file(b + 1), std::nullopt);
}

// Two tracks share a source so that an update reaching beyond the given id would show up in the
// second one.
TEST(TrackFileLookup, LayoutUpdateRewritesOnlyThatRowsLayoutColumns) {
    OpenCatalogue c;
    const auto source = c.write.source("/srv/music");
    const auto a = c.write.track({.source = source, .file_name = "a.flac", .size = 100});
    const auto b = c.write.track({.source = source, .file_name = "b.flac", .size = 200});
    // Bytes 1 to 34 are all different and nonzero, so the written block cannot be mistaken for the
    // zero-filled one that the untouched row keeps.
    std::vector<std::uint8_t> info(34);
    for (std::size_t i = 0; i < info.size(); ++i)
        info[i] = static_cast<std::uint8_t>(i + 1);
    // After the id come size, modification time, audio offset and stream info, in that order; the
    // three numbers differ so that swapped columns would fail the checks below.
    ASSERT_TRUE(c.library->update_track_layout(a, 5000, 1700000000, 42, info));
    ASSERT_TRUE(c.library->update_track_layout(b + 1, 1, 1, 1, info));  // no row: no error
    auto first = c.library->track_file(a);
    auto second = c.library->track_file(b);
    ASSERT_TRUE(first && *first && second && *second);
    EXPECT_EQ((*first)->size, 5000);
    EXPECT_EQ((*first)->mtime, 1700000000);
    EXPECT_EQ((*first)->audio_offset, 42);
    EXPECT_EQ((*first)->stream_info, info);
    EXPECT_EQ((*first)->rel_path, "a.flac");
    EXPECT_EQ((*second)->size, 200);
    EXPECT_EQ((*second)->audio_offset, 8192);
    EXPECT_EQ((*second)->stream_info, std::vector<std::uint8_t>(34, 0));
}

}  // namespace
}  // namespace quillet::catalogue
