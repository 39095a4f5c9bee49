/*
 * Checks the quality text, the album and track projections and map_list against hand-written
 * server records. Complete records are compared as compact text, which fixes every member, its
 * value and the order; changed copies of the same records then show what null, missing and wrongly
 * typed sources give. The last test feeds in values that are no records at all.
 */
#include "mcp/projections.hpp"

#include <cstdint>

#include <gtest/gtest.h>

namespace quillet::mcp::tools {
namespace {

// Rates that are not JSON integers count as 0, hence "24/0" for 96000.0 and for "96000". The
// INT64_MAX row shows the rounding of double: 9223372036854775.807 is not representable, and the
// nearest value is 9223372036854776.
TEST(QualityText, BitsAndShortestKilohertz) {
    const struct {
        Json bits;
        Json rate;
        const char* text;
    } cases[] = {
        {24, 96000, "24/96"},       {16, 44100, "16/44.1"},
        {24, 88200, "24/88.2"},     {24, 176400, "24/176.4"},
        {24, 352800, "24/352.8"},   {32, 1, "32/0.001"},
        {Json(), Json(), "null/0"}, {"24", 96000, "\"24\"/96"},
        {24, 96000.0, "24/0"},      {24, "96000", "24/0"},
        {24.0, 48000, "24.0/48"},   {16, INT64_MAX, "16/9223372036854776"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quality(c.bits, c.rate), c.text) << c.bits << " " << c.rate;
}

TEST(AlbumProjection, FlatObjectWithEveryMember) {
    const Json server = Json::parse(R"({
        "id": 7, "title": "First Light", "artist": {"id": 3, "name": "Alpha"}, "year": 2001,
        "label": null, "artwork": "0123abcd", "trackCount": 2, "durationMs": 215999,
        "maxSampleRate": 44100, "maxBitsPerSample": 16, "addedAt": 5})");
    // 215999 ms is cut to 215 s, and the source's addedAt does not appear.
    EXPECT_EQ(compact(album(server)),
              R"({"artist":"Alpha","artistId":3,"hasCover":true,"id":7,"label":null,)"
              R"("quality":"16/44.1","seconds":215,"title":"First Light","tracks":2,"year":2001})");

    Json no_artist = server;
    no_artist["artist"] = nullptr;
    no_artist["artwork"] = nullptr;
    no_artist["durationMs"] = 999;
    // A null artist makes both artist members null without removing them, so the size stays 10.
    const Json out = album(no_artist);
    EXPECT_EQ(out["artist"], nullptr);
    EXPECT_EQ(out["artistId"], nullptr);
    EXPECT_EQ(out["hasCover"], false);
    EXPECT_EQ(out["seconds"], 0);
    EXPECT_EQ(out.size(), 10u);
}

TEST(TrackProjection, FlatObjectWithEveryMember) {
    const Json server = Json::parse(R"({
        "id": 12, "title": "Love Song", "artist": "Alpha", "artists": [{"id": 3, "name": "Alpha"}],
        "album": "First Light", "albumId": 7, "albumArtist": "Alpha", "trackNo": 1, "discNo": null,
        "year": 2001, "genres": ["Rock"], "composer": null, "durationMs": 61500,
        "format": {"bitsPerSample": 24, "sampleRate": 96000, "channels": 2},
        "folder": "A", "fileName": "01.flac", "artwork": "", "tagsIncomplete": false,
        "available": true, "favorite": false, "size": 100})");
    // The empty artwork string still counts as a cover, since it is not null; 61500 ms gives 61 s.
    EXPECT_EQ(compact(track(server)),
              R"({"album":"First Light","albumArtist":"Alpha","artist":"Alpha","available":true,)"
              R"("composer":null,"discNo":null,"favorite":false,"file":"01.flac","folder":"A",)"
              R"("genres":["Rock"],"hasCover":true,"id":12,"quality":"24/96","seconds":61,)"
              R"("tagsIncomplete":false,"title":"Love Song","trackNo":1,"year":2001})");

    Json odd = server;
    odd.erase("format");
    // The same length as a floating-point number is not a JSON integer, so the seconds become
    // null.
    odd["durationMs"] = 61500.0;
    EXPECT_EQ(track(odd)["quality"], "null/0");
    EXPECT_EQ(track(odd)["seconds"], nullptr);
}

TEST(Projections, AcceptAnyValue) {
    for (const Json& value : {Json(), Json("x"), Json::array({1})}) {
        const Json a = album(value);
        EXPECT_EQ(a.size(), 10u);
        EXPECT_EQ(a["hasCover"], false);
        EXPECT_EQ(a["quality"], "null/0");
        EXPECT_EQ(a["title"], nullptr);
        const Json t = track(value);
        EXPECT_EQ(t.size(), 18u);
        EXPECT_EQ(t["hasCover"], false);
        EXPECT_EQ(t["quality"], "null/0");
        EXPECT_EQ(t["id"], nullptr);
    }
    // No element is projected here; the empty object is included because it too is no list.
    for (const Json& value : {Json(), Json::object(), Json(3)})
        EXPECT_EQ(map_list(value, album), Json::array());
}

}  // namespace
}  // namespace quillet::mcp::tools
