/*
 * Pins down how release JSON becomes years, genres, labels, counts and tracks, with most weight on
 * defaults and fallbacks. The tests parse small literals and call the reading functions directly,
 * so they need no network and no fixture.
 */
#include <gtest/gtest.h>

#include "server/enrichment/release_reading.hpp"

namespace quillet::enrichment {
namespace {

TEST(ReleaseInfo, YearFromDateOrReleaseGroup) {
    struct Case {
        std::string json;
        std::optional<std::int64_t> year;
    };
    // The empty date beside a release-group year expects none, because an empty string is still a
    // date and stops the fallback. In "20é3" the é fills bytes three and four, so the cut is clean
    // and the digit test rejects it.
    const std::vector<Case> cases = {
        {R"({"date":"1999-03-01"})", 1999},
        {R"({"date":"1999"})", 1999},
        {R"({"date":"99"})", std::nullopt},
        {R"({"date":"","release-group":{"first-release-date":"2003"}})", std::nullopt},
        {R"({"release-group":{"first-release-date":"2003-05"}})", 2003},
        {R"({"date":"-123-01"})", -123},
        {R"({"date":"20é3"})", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(release_info(Json::parse(c.json), {}).year, c.year) << c.json;
}

TEST(ReleaseInfo, GenresSortedTitleCasedWithoutRepeats) {
    const auto release = Json::parse(
        R"({"genres":[{"name":"rock","count":5},{"name":"pop","count":2},{"name":"jazz","count":0}],
            "release-group":{"genres":[{"name":"Rock","count":3}]}})");
    // Sorted by count, the list is rock 5, Rock 3, pop 2, jazz 0. The second Rock is a repeat, and
    // jazz goes for its zero count.
    EXPECT_EQ(release_info(release, {}).genres, (std::vector<std::string>{"Rock", "Pop"}));
    EXPECT_EQ(release_info(Json::object(), {"hip hop", "Hip hop", "a", "b"}).genres,
              (std::vector<std::string>{"Hip Hop", "A", "B"}));
}

TEST(ReleaseInfo, LabelSkipsNoLabelButTheCandidateKeepsIt) {
    const auto release = Json::parse(
        R"({"id":"x","label-info":[{"label":{"name":"[no label]"},"catalog-number":"C1"},
                                    {"label":{"name":"Warp"}}]})");
    EXPECT_EQ(release_info(release, {}).label, "Warp");
    // The candidate pairs the first entry's label with its number C1, while release_info moves on
    // to the second entry.
    const auto c = candidate_from_release(release, "search", "http://caa");
    EXPECT_EQ(c.label, "[no label]");
    EXPECT_EQ(c.catalogNumber, "C1");
    EXPECT_EQ(c.coverUrl, "http://caa/release/x/front-250");
}

TEST(ReleaseCandidate, CountsAndDefaults) {
    auto c = candidate_from_release(Json::parse(R"({"track-count":12})"), "search", "b");
    EXPECT_EQ(c.trackCount, 12);
    EXPECT_EQ(c.discCount, 1);
    EXPECT_EQ(c.coverUrl, std::nullopt);
    // Without an id the page address is still built and ends in the slash, while coverUrl stays
    // unset.
    EXPECT_EQ(c.url, "https://musicbrainz.org/release/");
    c = candidate_from_release(
        Json::parse(R"({"media":[{"track-count":10},{"tracks":[{},{},{},{},{},{},{},{}]}]})"),
        "fingerprint", "b");
    // The first medium gives its count of 10 and the second its 8 listed tracks.
    EXPECT_EQ(c.trackCount, 18);
    EXPECT_EQ(c.discCount, 2);
    // An empty media array counts as 0 media, an absent one as 1.
    EXPECT_EQ(release_info(Json::parse(R"({"media":[]})"), {}).media_count, 0);
    EXPECT_EQ(release_info(Json::object(), {}).media_count, 1);
}

TEST(ReleaseTracks, FallBackToTheRecording) {
    const auto release = Json::parse(R"({"media":[{"position":2,"tracks":[
        {"position":3.0,"artist-credit":[],"recording":{"title":"R","length":241000,
         "artist-credit":[{"name":"X"}],"id":"rec"}},
        {"position":4,"title":"T","length":null}]}]})");
    const auto tracks = release_tracks(release);
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0].disc, 2);
    // 3.0 is a floating-point number in JSON, which integer_of refuses, so the position becomes 0.
    EXPECT_EQ(tracks[0].position, 0);
    EXPECT_EQ(tracks[0].title, "R");
    // The empty artist-credit array on the track beats the recording's "X".
    EXPECT_EQ(tracks[0].artist, "");
    EXPECT_EQ(tracks[0].length_ms, 241000);
    EXPECT_EQ(tracks[0].recording_id, "rec");
    EXPECT_EQ(tracks[1].position, 4);
    EXPECT_EQ(tracks[1].length_ms, std::nullopt);
}

}  // namespace
}  // namespace quillet::enrichment
