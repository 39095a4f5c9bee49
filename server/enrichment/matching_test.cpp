/*
 * Tests the matching of an album to a release from the bottom up: text comparison, pairing of
 * tracks, proposed tags, and then the whole search. The first three groups call plain functions on
 * values built in place. The album tests scan two generated files into a library and run
 * match_album against the fake web services with a fake clock, then check both the result and the
 * requests the services logged. They share the AcoustID key in the process environment, so a test
 * that sets it must remove it again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "server/enrichment/album_matching.hpp"
#include "server/enrichment/enrichment_fixture.hpp"
#include "server/enrichment/tag_proposal.hpp"
#include "server/enrichment/text_rules.hpp"
#include "server/enrichment/track_pairing.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::enrichment {
namespace {

using testing::FakeTime;
using testing::FakeWebServices;

TEST(TextRules, Similarity) {
    struct Case {
        std::string a, b;
        double expected;
    };
    // The fractions equal twice the shared letter pairs over the pairs of both texts. "night" and
    // "nacht" share "ht" out of 4 + 4, which gives 2 / 8 = 0.25; "aaa" holds "aa" twice and "aa"
    // once, which gives 2 / 3, so repeats count. Case and punctuation do not matter, but texts
    // with nothing else in them score 0 even against each other. A single letter has no pair and
    // scores only when equal.
    const std::vector<Case> cases = {
        {"Abbey Road", "ABBEY ROAD!", 1.0},
        {"", "x", 0.0},
        {"!!!", "...", 0.0},
        {"A", "A", 1.0},
        {"A", "B", 0.0},
        {"A", "AB", 0.0},
        {"night", "nacht", 0.25},
        {"aaa", "aa", 2.0 / 3.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(similarity(c.a, c.b), c.expected) << c.a << " / " << c.b;
        // The order of the arguments must not change the score.
        EXPECT_DOUBLE_EQ(similarity(c.b, c.a), c.expected) << c.b << " / " << c.a;
    }
}

// A capital goes to the first letter after a space, not after a hyphen. Letters that are capitals
// already and double spaces stay as they are.
TEST(TextRules, TitleCaseAndCredit) {
    EXPECT_EQ(title_case("hip hop"), "Hip Hop");
    EXPECT_EQ(title_case("hip-hop"), "Hip-hop");
    EXPECT_EQ(title_case("UK garage"), "UK Garage");
    EXPECT_EQ(title_case("drum  and bass"), "Drum  And Bass");
    // The capital of this letter is two letters long, so a result can have more characters than
    // its input.
    EXPECT_EQ(title_case("ßeta"), "SSeta");
    EXPECT_EQ(title_case(""), "");
    // Names and join phrases are strung together in order, and the space left by the last phrase
    // is trimmed.
    const auto two = Json::parse(
        R"([{"name":"Artist A","joinphrase":" feat. "},{"name":"Artist B","joinphrase":" "}])");
    EXPECT_EQ(credit(&two), "Artist A feat. Artist B");
    // An entry without a name still contributes its join phrase.
    const auto nameless = Json::parse(R"([{"joinphrase":"& "},{"name":"B"}])");
    EXPECT_EQ(credit(&nameless), "& B");
    // Anything but an array, a null pointer included, gives an empty credit instead of an error.
    const auto object = Json::parse(R"({"name":"A"})");
    EXPECT_EQ(credit(&object), "");
    EXPECT_EQ(credit(nullptr), "");
}

model::Track track(std::int64_t id, std::string title, std::optional<std::int64_t> no,
                   std::int64_t ms, std::string file = "", std::optional<std::int64_t> disc = {}) {
    model::Track t;
    t.id = id;
    t.title = std::move(title);
    t.trackNo = no;
    t.discNo = disc;
    t.durationMs = ms;
    t.fileName = std::move(file);
    return t;
}

ReleaseTrack release_track(std::int64_t disc, std::int64_t position, std::string title,
                           std::optional<std::int64_t> ms, std::string recording = "") {
    return {.disc = disc,
            .position = position,
            .title = std::move(title),
            .artist = "",
            .recording_id = std::move(recording),
            .length_ms = ms};
}

TEST(TrackPairing, RecordingThenPositionThenTitle) {
    // One track for each rule. Track 10 has the wrong number and is 400 s off, so only its
    // recording can pair it; track 12 has no number and a misspelt title, so it needs the
    // similarity of the titles.
    const std::vector<model::Track> tracks = {
        track(10, "whatever", 9, 100'000),       // recognised: pairs far from its length
        track(11, "Second", 2, 200'000, "", 2),  // disc 2 on a single-disc release
        track(12, "Thrid Song", std::nullopt, 300'000),
        track(13, "Fifth", 5, 241'000),  // position 5 is 31 s away
    };
    const std::vector<ReleaseTrack> release = {
        release_track(1, 1, "First", 500'000, "rec-1"),
        release_track(1, 2, "Second", 200'000),
        release_track(1, 3, "Third Song", 300'000),
        release_track(1, 5, "Fifth", 272'000),
    };
    const auto pairs = pair_tracks(tracks, release, {{10, "rec-1"}});
    // The values are indices into the release vector, not track positions: position 3 is index 2.
    EXPECT_EQ(pairs.at(10), 0u);
    EXPECT_EQ(pairs.at(11), 1u);
    EXPECT_EQ(pairs.at(12), 2u);
    EXPECT_FALSE(pairs.contains(13));
}

TEST(TrackPairing, OrderFallbackOnlyWhenNothingPairedAndCountsEqual) {
    // Neither titles nor numbers help here, which leaves the order of file names. By that order
    // a.flac (120 s) meets "Alpha" (121 s) and b.flac (60 s) meets "Omega" (59 s), each 1 s apart;
    // the order of the vector would put them 61 s apart.
    const std::vector<model::Track> tracks = {track(1, "zz", {}, 60'000, "b.flac"),
                                              track(2, "yy", {}, 120'000, "a.flac")};
    std::vector<ReleaseTrack> release = {release_track(1, 1, "Alpha", 121'000),
                                         release_track(1, 2, "Omega", 59'000)};
    auto pairs = pair_tracks(tracks, release, {});
    EXPECT_EQ(pairs.at(2), 0u);  // a.flac sorts first
    EXPECT_EQ(pairs.at(1), 1u);
    // b.flac is now 140 s away from its partner, and the good pair of a.flac is given up with it:
    // the fallback takes the whole order or none of it.
    release[1].length_ms = 200'000;  // one pair more than 30 s apart: nothing
    EXPECT_TRUE(pair_tracks(tracks, release, {}).empty());
    release.push_back(release_track(1, 3, "Extra", std::nullopt));
    EXPECT_TRUE(pair_tracks(tracks, release, {}).empty());
}

// MusicBrainz may send any 64-bit length: a difference past the 64-bit range is far, not near.
TEST(TrackPairing, LengthsAtTheEndsOfTheRangeNeverFit) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // Each row breaks a plain 64-bit subtraction followed by an absolute value. The first two
    // differences are the lowest value, which has no positive counterpart. The third is 11 - 2^64,
    // which would wrap to 11 ms and look like a near match. The last is 2^63, one past the highest
    // value.
    const struct {
        std::int64_t release_length;
        std::int64_t duration;
    } cases[] = {
        {lowest + 100'000, 100'000},
        {lowest, 0},
        {lowest + 5, highest - 5},
        {highest, -1},
    };
    for (const auto& c : cases) {
        // Title, position and track count all agree, so the length alone can prevent the pair.
        const std::vector<model::Track> tracks = {track(1, "Song", 1, c.duration, "a.flac")};
        const std::vector<ReleaseTrack> release = {release_track(1, 1, "Song", c.release_length)};
        EXPECT_TRUE(pair_tracks(tracks, release, {}).empty()) << c.release_length;
    }
}

TEST(TagProposal, FieldSelectionAndDiscNumbers) {
    const auto t = track(1, "x", 1, 1000);
    const auto r = release_track(1, 1, "Intro", 1000);
    ReleaseInfo info{.year = 2001,
                     .title = "First Light",
                     .artist = "Alpha",
                     .genres = {"Rock"},
                     .label = "",
                     .media_count = 1};
    // Without a list of fields, everything the release offers is proposed.
    auto all = proposal(t, r, info, std::nullopt);
    EXPECT_EQ(all.title, "Intro");
    EXPECT_EQ(all.trackNo, 1);
    // A disc number is proposed only for a release with more than one medium; the same track gets
    // disc 1 once media_count is 2.
    EXPECT_EQ(all.discNo, std::nullopt);
    EXPECT_EQ(all.label, "");  // an empty label is still proposed
    EXPECT_EQ(all.composers, std::nullopt);
    info.media_count = 2;
    EXPECT_EQ(proposal(t, r, info, std::nullopt).discNo, 1);
    // Field names are compared exactly: "Year" does not select the year, and it raises no error
    // either.
    auto some = proposal(t, r, info, std::vector<std::string>{"title", "Year"});
    EXPECT_EQ(some.title, "Intro");
    EXPECT_EQ(some.year, std::nullopt);
    // Choosing a field for which the release has no value leaves the proposal without the others,
    // too.
    auto none = proposal(t, r, info, std::vector<std::string>{"composers"});
    EXPECT_FALSE(none.title || none.album || none.discNo || none.genres);
}

struct AlbumMatching : ::testing::Test {
    scanner::testing::MusicLibrary music;
    FakeWebServices fake;
    FakeTime time;
    // Declared last because its callback reads fake and its clock points into time; members are
    // destroyed in reverse order, so web goes first.
    WebAccess web{[this] { return fake.urls(); }, time.clock()};

    // A key in the environment of whoever runs the tests would switch on the fingerprint route, so
    // it is removed before each test.
    void SetUp() override {
        ::unsetenv("QUILLET_ACOUSTID_KEY");
        testing::write_first_light(music.music);
        music.scan();
    }
    // The scan hands out the ids, so the album is looked up by its title.
    std::int64_t album() {
        return scanner::testing::query_integer(music.library(),
                                               "SELECT id FROM albums WHERE title = 'First Light'");
    }
};

TEST_F(AlbumMatching, WithoutKeySearchesByNameAndScores) {
    auto result = match_album(music.library(), web, album());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->fingerprinted, 0);
    ASSERT_EQ(result->notes.size(), 1u);
    EXPECT_TRUE(result->notes[0].starts_with("No AcoustID key"));
    ASSERT_EQ(result->candidates.size(), 2u);  // both queries found the same two
    const auto& best = result->candidates[0];
    EXPECT_EQ(best.id, "11111111-1111-1111-1111-111111111111");
    EXPECT_EQ(best.source, "search");
    EXPECT_DOUBLE_EQ(best.score, 1.0);
    EXPECT_EQ(best.label, "[no label]");
    // The cover address follows the configured service and so points at the fake, while the page
    // link below is fixed to the public site.
    EXPECT_EQ(best.coverUrl,
              fake.base() + "/caa/release/11111111-1111-1111-1111-111111111111/front-250");
    EXPECT_EQ(best.url, "https://musicbrainz.org/release/11111111-1111-1111-1111-111111111111");
    const auto searches = fake.requests("/mb/release");
    // The prefix would also catch requests for single releases, so a count of 2 shows that the
    // search results were enough.
    ASSERT_EQ(searches.size(), 2u);
    // Decoded, the first query is release:(First Light) AND artist:(Alpha); the second drops the
    // artist and so casts a wider net.
    EXPECT_EQ(searches[0]["query"],
              "fmt=json&query=release%3A%28First%20Light%29%20AND%20artist%3A%28Alpha%29&limit=8");
    EXPECT_EQ(searches[1]["query"], "fmt=json&query=release%3A%28First%20Light%29&limit=8");
}

TEST_F(AlbumMatching, FingerprintVotesFetchOnlyWellFormedReleases) {
    ::setenv("QUILLET_ACOUSTID_KEY", "key", 1);
    // The key is removed right after the call and before the first ASSERT, which could leave the
    // test early and hand the key on to the next one.
    auto result = match_album(music.library(), web, album());
    ::unsetenv("QUILLET_ACOUSTID_KEY");
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->fingerprinted, 2);
    EXPECT_EQ(result->recognized, 2);
    EXPECT_TRUE(result->notes.empty());
    ASSERT_FALSE(result->candidates.empty());
    EXPECT_EQ(result->candidates[0].source, "fingerprint");
    EXPECT_EQ(result->candidates[0].recognizedTracks, 2);
    EXPECT_DOUBLE_EQ(result->candidates[0].score, 1.0);
    // The recording's other release id is a path, not an id: it is never requested.
    for (const auto& request : fake.requests("/mb"))
        EXPECT_EQ(request["path"].get<std::string>().find(".."), std::string::npos);
    // The slash at the end leaves out searches. Both files point to the same release, yet it is
    // fetched once.
    EXPECT_EQ(fake.requests("/mb/release/").size(), 1u);
}

// A failing service must not fail the match: the result is still a value, with the reasons in its
// notes, AcoustID before MusicBrainz.
TEST_F(AlbumMatching, ServiceFailuresBecomeNotes) {
    ::setenv("QUILLET_ACOUSTID_KEY", "key", 1);
    fake.script("/acoustid/lookup",
                {{{"status", 400},
                  {"body", R"({"status":"error","error":{"message":"invalid API key"}})"}}});
    fake.script("/mb/release", {{{"status", 500}}});
    auto result = match_album(music.library(), web, album());
    ::unsetenv("QUILLET_ACOUSTID_KEY");
    ASSERT_TRUE(result) << result.error();
    // The album has two files, but a refused key would be refused again, so the second is not
    // fingerprinted.
    EXPECT_EQ(result->fingerprinted, 1);
    EXPECT_EQ(result->recognized, 0);
    EXPECT_EQ(result->notes,
              (std::vector<std::string>{"the AcoustID key was refused; check it in Settings",
                                        "MusicBrainz answered 500"}));
    EXPECT_TRUE(result->candidates.empty());
}

// An id that is not in the library is a real error, unlike a service that fails.
TEST_F(AlbumMatching, UnknownAlbum) {
    auto result = match_album(music.library(), web, 999);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "album not found");
}

}  // namespace
}  // namespace quillet::enrichment
