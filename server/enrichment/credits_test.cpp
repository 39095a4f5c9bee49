/*
 * Runs the album credits and the artist background against a scanned scratch library, a fake web
 * server and a clock the tests set. Replies can be scripted per path, and the fake's request log
 * shows which lookups were made and which the cache or a check prevented. Most tests share one
 * fixture, whose album and artist start without usable MusicBrainz ids, so a first fetch has to
 * search. The parsing and JSON fetching tests do without the library.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "server/enrichment/album_credits.hpp"
#include "server/enrichment/artist_about.hpp"
#include "server/enrichment/enrichment_fixture.hpp"
#include "server/enrichment/release_credits.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::enrichment {
namespace {

using scanner::testing::query;
using scanner::testing::query_integer;
using testing::FakeTime;
using testing::FakeWebServices;

// The ids that the fake's standard answers lead to for the album and for Alpha.
constexpr const char* release_id = "11111111-1111-1111-1111-111111111111";
constexpr const char* alpha_mbid = "33333333-3333-3333-3333-333333333333";

struct Credits : ::testing::Test {
    scanner::testing::MusicLibrary music;
    FakeWebServices fake;
    FakeTime time;
    // Declared after fake and time because members are built in order and this one draws on both.
    WebAccess web{[this] { return fake.urls(); }, time.clock()};

    void SetUp() override {
        ::unsetenv("QUILLET_ACOUSTID_KEY");
        // The files have to exist before the scan that enters them into the catalogue.
        testing::write_first_light(music.music);
        music.scan();
    }
    // Looked up by title at each use, so no test depends on the ids the scan handed out.
    std::int64_t album() {
        return query_integer(music.library(), "SELECT id FROM albums WHERE title = 'First Light'");
    }
    std::int64_t alpha() {
        return query_integer(music.library(), "SELECT id FROM artists WHERE name = 'Alpha'");
    }
    // The trailing slash matters: it counts lookups by id and leaves out searches, which go to
    // "/mb/release" itself.
    std::size_t release_lookups() { return fake.requests("/mb/release/").size(); }
};

// Takes one album through a first fetch, a cache hit, expiry, a forced refresh and a failed one.
// The number of release lookups tells at each stage whether the stored row or the service was
// used.
TEST_F(Credits, GroupedByRoleLinkedAndCachedForNinetyDays) {
    auto credits = fetch_album_credits(music.library(), web, album(), false);
    ASSERT_TRUE(credits) << credits.error();
    // No release id was stored: the sure name match was adopted and kept.
    EXPECT_EQ(query(music.library(), "SELECT mb_album_id FROM albums")[0][0], release_id);
    EXPECT_EQ(credits->releaseUrl, std::string("https://musicbrainz.org/release/") + release_id);

    std::vector<std::string> roles;
    for (const auto& g : credits->album)
        roles.push_back(g.role);
    // Compared as a list, so the order of the roles is checked along with their names.
    EXPECT_EQ(roles, (std::vector<std::string>{"composer", "instrument", "producer", "design"}));
    const auto& composer = credits->album[0].names.at(0);
    EXPECT_EQ(composer.name, "alpha");
    EXPECT_EQ(composer.artistId, alpha());  // linked by name without regard to case
    EXPECT_EQ(composer.tracks, (std::vector<std::string>{"1"}));
    EXPECT_EQ(credits->album[1].names.at(0).detail, "piano, as Zeta Z.");
    EXPECT_TRUE(credits->album[2].names.at(0).tracks.empty());  // on every track
    // Asserted, not expected: the indexing below would be undefined on a shorter list.
    ASSERT_EQ(credits->tracks.size(), 2u);
    EXPECT_EQ(credits->tracks[0].position, "1");
    EXPECT_EQ(credits->tracks[0].trackId, music.track_id("A/01.flac"));
    EXPECT_EQ(credits->tracks[1].credits.size(), 1u);  // "misc" is no credit role
    // The linked artist learned its MusicBrainz id.
    EXPECT_EQ(query(music.library(), "SELECT mb_artist_id FROM artists WHERE name = 'Alpha'")[0][0],
              alpha_mbid);

    const std::size_t lookups = release_lookups();
    // One second short of the lifetime: still served from the row.
    time.set_unix(1'800'000'000 + cache_lifetime_seconds - 1);
    auto cached = fetch_album_credits(music.library(), web, album(), false);
    ASSERT_TRUE(cached);
    // The old fetch time shows that the answer came from storage.
    EXPECT_EQ(cached->fetchedAt, 1'800'000'000);
    EXPECT_EQ(release_lookups(), lookups);

    // Exactly at the lifetime the row is stale, which pins the boundary to "younger than".
    time.set_unix(1'800'000'000 + cache_lifetime_seconds);
    auto stale = fetch_album_credits(music.library(), web, album(), false);
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->fetchedAt, 1'800'000'000 + cache_lifetime_seconds);
    EXPECT_EQ(release_lookups(), lookups + 1);

    // The row was stored a moment ago and is fresh, so this lookup comes from the refresh flag
    // alone.
    ASSERT_TRUE(fetch_album_credits(music.library(), web, album(), true));
    EXPECT_EQ(release_lookups(), lookups + 2);

    // A failed refresh leaves the stored row as it was.
    fake.script(std::string("/mb/release/") + release_id, {{{"status", 404}}});
    auto failed = fetch_album_credits(music.library(), web, album(), true);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "not found on MusicBrainz");
    EXPECT_TRUE(fetch_album_credits(music.library(), web, album(), false));
}

// The stored text holds path steps and a query part. The call has to fall back on the search,
// arrive at the usual release, and send no path containing "..".
TEST_F(Credits, AMalformedStoredReleaseIdIsNotRequested) {
    // As a file's tag could have put it there.
    ASSERT_TRUE(music.library().set_album_release_id(album(), "../../admin?drop=11111111-1111"));
    auto credits = fetch_album_credits(music.library(), web, album(), true);
    ASSERT_TRUE(credits) << credits.error();
    EXPECT_EQ(credits->releaseId, release_id);
    for (const auto& r : fake.requests("/mb"))
        EXPECT_EQ(r["path"].get<std::string>().find(".."), std::string::npos);
}

// The search that could not reach MusicBrainz says so: the album is not "unknown" there.
TEST_F(Credits, AnUnreachableMusicBrainzIsNamedNotAnUnknownAlbum) {
    // Only the MusicBrainz address is changed, to a loopback port where nothing is expected to
    // listen, so the connection fails without any answer.
    WebAccess closed(
        [this] {
            auto urls = fake.urls();
            urls.musicbrainz = "http://127.0.0.1:1";
            return urls;
        },
        time.clock());
    auto credits = fetch_album_credits(music.library(), closed, album(), false);
    ASSERT_FALSE(credits);
    EXPECT_TRUE(credits.error().starts_with("MusicBrainz is not reachable: ")) << credits.error();

    // The contrast: a server that answers 500 was reached, so the error names the status.
    fake.script("/mb/release", {{{"status", 500}}});
    auto answered = fetch_album_credits(music.library(), web, album(), false);
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), "MusicBrainz answered 500");
}

// The two scripted replies serve two searches: a weak candidate with another title and track
// count, then an empty list. The percentage itself is not checked, so the test does not depend on
// the exact scoring weights.
TEST_F(Credits, NoSureMatch) {
    fake.script(
        "/mb/release",
        {{{"status", 200},
          {"body",
           R"({"releases":[{"id":"11111111-1111-1111-1111-111111111111","title":"Other","score":50,"track-count":9}]})"}},
         {{"status", 200}, {"body", R"({"releases":[]})"}}});
    auto credits = fetch_album_credits(music.library(), web, album(), false);
    ASSERT_FALSE(credits);
    EXPECT_TRUE(credits.error().starts_with("no sure MusicBrainz match (best ")) << credits.error();
    EXPECT_TRUE(credits.error().ends_with("%); use Find Album Info to pick the release first"));
}

// Parses a small hand-written release without server or library. Two discs give positions with a
// disc number, such as "2-1", and the same player on the same instrument on both discs becomes one
// name.
TEST(ReleaseCredits, MultiDiscLabelsAndMergedDetails) {
    const auto release = Json::parse(R"({"media":[
      {"position":1,"tracks":[{"position":1,"title":"a","recording":{"relations":[
        {"type":"instrument","target-type":"artist","attributes":["organ"],"artist":{"name":"P"}}]}}]},
      {"position":2,"tracks":[{"position":1,"recording":{"title":"b","relations":[
        {"type":"instrument","target-type":"artist","attributes":["organ"],"artist":{"name":"P"}}]}}]}]})");
    // Disc 2, track 1 is catalogue track 42, so the id must turn up on the second parsed track.
    const auto parsed = parse_release_credits(release, {{2, 1, 42}});
    ASSERT_EQ(parsed.tracks.size(), 2u);
    EXPECT_EQ(parsed.tracks[0].position, "1-1");
    EXPECT_EQ(parsed.tracks[1].position, "2-1");
    EXPECT_EQ(parsed.tracks[1].trackId, 42);
    // This track has no title of its own; the recording's title stands in.
    EXPECT_EQ(parsed.tracks[1].title, "b");
    ASSERT_EQ(parsed.album.size(), 1u);
    EXPECT_TRUE(parsed.album[0].names.at(0).tracks.empty());  // on both tracks of two
}

// Inherits the library, fake and clock, and puts each question about Alpha.
struct About : Credits {
    std::expected<model::ArtistAbout, std::string> about(std::string_view lang,
                                                         bool refresh = false) {
        return artist_about(music.library(), web, alpha(), lang, refresh);
    }
};

// Asks in Chinese first and then in English, which needs its own fetch because each language key
// has its own row. The later calls use other spellings of the same two languages.
TEST_F(About, SearchedByNameFilledFromWikipediaAndCachedPerLanguage) {
    auto zh = about("zh-TW");
    ASSERT_TRUE(zh) << zh.error();
    EXPECT_EQ(zh->mbid, alpha_mbid);
    EXPECT_EQ(zh->kind, "Group");
    EXPECT_EQ(zh->country, "United Kingdom");
    EXPECT_EQ(zh->begin, "1995");
    EXPECT_EQ(zh->end, std::nullopt);
    EXPECT_EQ(zh->bio, "阿爾法是一支英國合成器樂團。");
    EXPECT_EQ(zh->bioLang, "zh-Hant");
    // Equals the address built from the title: five characters of three UTF-8 bytes each, every
    // byte written as %XX.
    const std::string zh_page =
        fake.base() + "/wikipedia/zh/wiki/%E9%98%BF%E7%88%BE%E6%B3%95%E6%A8%82%E5%9C%98";
    EXPECT_EQ(zh->bioSource, zh_page);
    std::vector<std::string> kinds;
    for (const auto& link : zh->links)
        kinds.push_back(link.kind);
    // MusicBrainz is added first and Wikipedia last, with the artist's relations between them in
    // reply order.
    EXPECT_EQ(kinds, (std::vector<std::string>{"musicbrainz", "official", "discogs", "wikidata",
                                               "wikipedia"}));
    const auto summary = fake.requests("/wikipedia/zh").at(0);
    EXPECT_EQ(summary["headers"]["Accept-Language"], "zh-tw");
    const auto search = fake.requests("/mb/artist").at(0);
    EXPECT_EQ(search["query"], "fmt=json&query=artist%3A%22Alpha%22&limit=5");

    auto en = about("en-GB");
    ASSERT_TRUE(en) << en.error();
    EXPECT_EQ(en->bio, "Alpha are a British synth band formed in 1995.");
    EXPECT_EQ(en->bioSource, "https://en.wikipedia.org/wiki/Alpha_(band)");
    EXPECT_FALSE(fake.requests("/wikipedia/en").at(0)["headers"].contains("Accept-Language"));
    // The id found by the search is kept: no second search.
    EXPECT_EQ(fake.requests("/mb/artist").size() - fake.requests("/mb/artist/").size(), 1u);

    const std::size_t before = fake.requests().size();
    time.set_unix(1'800'000'000 + cache_lifetime_seconds - 1);
    // "zh" and the empty string map to the keys "zh-Hant" and "en", so both find the rows stored
    // for "zh-TW" and "en-GB" and no request goes out.
    EXPECT_EQ(about("zh")->bio, zh->bio);
    EXPECT_EQ(about("")->bio, en->bio);
    EXPECT_EQ(fake.requests().size(), before);
    time.set_unix(1'800'000'000 + cache_lifetime_seconds);
    ASSERT_TRUE(about("zh"));
    EXPECT_GT(fake.requests().size(), before);
}

TEST_F(About, NotesWhenThereIsNoBio) {
    // Two artists score 95 or more, one matching by name and one by alias, both differing from
    // "Alpha" only in case, so neither may be chosen.
    fake.script("/mb/artist",
                {{{"status", 200}, {"body", R"({"artists":[{"id":"a","score":100,"name":"ALPHA"},
                                                        {"id":"b","score":99,"name":"x","aliases":[{"name":"alpha"}]}]})"}}});
    auto ambiguous = about("en");
    // Having no match is a result with a note, not an error.
    ASSERT_TRUE(ambiguous) << ambiguous.error();
    EXPECT_EQ(ambiguous->note, "no unambiguous MusicBrainz match for this name");
    EXPECT_EQ(ambiguous->mbid, std::nullopt);
    EXPECT_TRUE(ambiguous->links.empty());

    // A stored id that is not one (as a tag could have put it) is searched over.
    ASSERT_TRUE(music.library().set_artist_mbid_if_unset(alpha(), "Q/../../x"));
    // The link ends in a slash, so nothing follows the last one and no item id comes out of it.
    fake.script(std::string("/mb/artist/") + alpha_mbid,
                {{{"status", 200}, {"body", R"({"id":"x","type":"Person","relations":[
                    {"type":"wikidata","url":{"resource":"https://www.wikidata.org/wiki/Q1?x=/../"}}]})"}}});
    // The refresh is needed: the ambiguous record is already cached for English.
    auto unlinked = about("en", true);
    ASSERT_TRUE(unlinked) << unlinked.error();
    EXPECT_EQ(unlinked->note, "no Wikipedia article linked on MusicBrainz");
    EXPECT_TRUE(fake.requests("/wikidata").empty());
    // The id found replaces it: the next fetch asks for the artist without searching again.
    EXPECT_EQ(query(music.library(), "SELECT mb_artist_id FROM artists WHERE name = 'Alpha'")[0][0],
              alpha_mbid);
    fake.forget_requests();
    ASSERT_TRUE(about("en", true));
    // Equal counts mean that each request under the prefix was a lookup by id.
    EXPECT_EQ(fake.requests("/mb/artist").size(), fake.requests("/mb/artist/").size());

    auto unknown = artist_about(music.library(), web, 999, "en", false);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "artist not found");
}

TEST_F(About, AFailingFirstSummaryFailsTheCallAndStoresNothing) {
    // The path holds the encoded article title, so only the first summary tried for Chinese fails.
    fake.script(
        "/wikipedia/zh/api/rest_v1/page/summary/%E9%98%BF%E7%88%BE%E6%B3%95%E6%A8%82%E5%9C%98",
        {{{"status", 500}}});
    auto failed = about("zh");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().ends_with(" answered 500")) << failed.error();
    // English is not tried as a substitute after a failure, only when an article is missing or
    // blank.
    EXPECT_TRUE(fake.requests("/wikipedia/en").empty());
    // With nothing stored, the next call asks the services again and does not serve a half-filled
    // record.
    EXPECT_EQ(query_integer(music.library(), "SELECT count(*) FROM artist_about"), 0);
}

// Wikidata and Wikipedia answers are judged by their status, also when the body breaks off: only
// a request that got no answer at all is unreachable.
TEST(GetJson, AnswersAreJudgedByTheirStatusEvenWhenTheBodyBreaksOff) {
    FakeWebServices fake;
    const std::string url = fake.base() + "/wikidata/x.json";
    struct Case {
        nlohmann::json reply;
        std::string error;  // empty: the answer is read
    };
    // The second case pairs a 404 with JSON that is cut off: the error must name the status, not
    // the broken body.
    const std::vector<Case> cases = {
        {{{"status", 200}, {"body", R"({"a":1})"}}, ""},
        {{{"status", 404}, {"body", R"({"error":)"}, {"missing", 500}}, url + " answered 404"},
        {{{"status", 500}, {"body", "x"}, {"missing", 10}}, url + " answered 500"},
        {{{"status", 404}}, url + " answered 404"},
    };
    for (const auto& c : cases) {
        fake.script("/wikidata/x.json", nlohmann::json::array({c.reply}));
        auto answer = get_json(url, std::nullopt);
        if (c.error.empty()) {
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ((*answer)["a"], 1);
        } else {
            ASSERT_FALSE(answer) << c.reply.dump();
            EXPECT_EQ(answer.error(), c.error);
        }
    }
    // A success whose body breaks off cannot be read; that is no unreachable service either.
    fake.script("/wikidata/x.json", {{{"status", 200}, {"body", R"({"a":)"}, {"missing", 986}}});
    auto cut = get_json(url, std::nullopt);
    ASSERT_FALSE(cut);
    // The exact wording is left open; it only must not claim that the service is unreachable, and
    // must say something.
    EXPECT_EQ(cut.error().find("not reachable"), std::string::npos) << cut.error();
    EXPECT_FALSE(cut.error().empty());

    // With no server answering there is no status at all, the one case that earns the "not
    // reachable" text.
    auto closed = get_json("http://127.0.0.1:1/x.json", std::nullopt);
    ASSERT_FALSE(closed);
    EXPECT_TRUE(closed.error().starts_with("http://127.0.0.1:1/x.json is not reachable: "))
        << closed.error();
}

TEST_F(About, ArtistSearchDropsQuotesAndEscapesBackslashes) {
    // A backslash left alone would escape the phrase's closing quote.
    auto found = search_artist(web, R"(AC\DC "Live")");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, std::nullopt);  // the fake's artists have other names
    // The backslash arrives doubled as %5C%5C and the quotes around Live are gone; the two
    // remaining %22 are those of the phrase itself.
    EXPECT_EQ(fake.requests("/mb/artist").at(0)["query"],
              "fmt=json&query=artist%3A%22AC%5C%5CDC%20Live%22&limit=5");
}

// "zh-Hans" also maps to "zh-Hant", as only the first two letters count. Capital "ZH", a lone "z"
// and an empty string fall to "en".
TEST(LanguageKey, ZhPrefixOnly) {
    for (const char* zh : {"zh", "zh-TW", "zh-Hans"})
        EXPECT_EQ(language_key(zh), "zh-Hant") << zh;
    for (const char* en : {"ZH", "z", "en-GB", ""})
        EXPECT_EQ(language_key(en), "en") << en;
}

}  // namespace
}  // namespace quillet::enrichment
