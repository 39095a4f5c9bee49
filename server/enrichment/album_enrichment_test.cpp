/*
 * Runs enrich_album on FLAC files on disk and a fake web server that plays MusicBrainz and the
 * Cover Art Archive. The fixture scans a two-track album before each test and puts one cover image
 * on the server; tests then script, add or remove answers to steer the cover search. Outcomes are
 * judged by the returned results, the tags metaflac prints, the release id in the database and the
 * requests the fake received. Steps inside a test depend on their order, since files and scripted
 * answers carry over.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "server/enrichment/album_enrichment.hpp"
#include "server/enrichment/enrichment_fixture.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/tag_edits.hpp"
#include "server/tagwriter/write_fixture.hpp"

namespace quillet::enrichment {
namespace {

namespace fs = std::filesystem;
using scanner::testing::query;
using scanner::testing::query_integer;
using tagwriter::testing::metaflac;
using testing::FakeTime;
using testing::FakeWebServices;
using testing::read_file;

// The release the fake knows; the same id names the folder that holds its cover redirects.
constexpr const char* release_id = "11111111-1111-1111-1111-111111111111";

struct AlbumEnrichment : ::testing::Test {
    scanner::testing::MusicLibrary music;
    FakeWebServices fake;
    FakeTime time;
    // Declared after fake and time because its initializer uses both, and members are built in the
    // order of their declaration.
    WebAccess web{[this] { return fake.urls(); }, time.clock()};

    // Clears the key variable first, so that a key set on the machine running the tests cannot
    // start AcoustID lookups.
    void SetUp() override {
        ::unsetenv("QUILLET_ACOUSTID_KEY");
        testing::write_first_light(music.music);
        music.scan();
        // The cover addresses answer with redirects, and this is the picture they lead to.
        const auto cover = testing::jpeg(300, 300);
        fs::create_directories(fake.root() / "caa/images");
        std::ofstream(fake.root() / "caa/images/front.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(cover.data()),
                   static_cast<std::streamsize>(cover.size()));
    }
    // Finds the album by its title on each call, so it works only while a row is called "First
    // Light". The edits made here keep that title.
    std::int64_t album() {
        return query_integer(music.library(), "SELECT id FROM albums WHERE title = 'First Light'");
    }
    // Reads the first row, which counts on the library holding just this album. An album without a
    // release id gives the text "NULL".
    std::string stored_release() {
        return query(music.library(), "SELECT mb_album_id FROM albums")[0][0];
    }
    std::expected<model::TagEditResult, std::string> enrich(model::AlbumEnrichRequest request) {
        return enrich_album(music.library(), web, album(), request);
    }
};

TEST_F(AlbumEnrichment, DryRunWritesNothingThenTheWriteSetsTagsAndCoverAndUndoes) {
    const fs::path one = music.music / "A/01.flac";
    const fs::path two = music.music / "A/02.flac";
    // The whole files are kept to show that the dry run changes no byte. The tag text is kept as
    // well, because the undo is judged by tags and pictures, not by bytes.
    const auto before_one = read_file(one);
    const auto before_two = read_file(two);
    const std::string tags_before = metaflac("--export-tags-to=-", one);

    auto planned = enrich({.releaseId = release_id, .dryRun = true, .cover = true});
    ASSERT_TRUE(planned) << planned.error();
    EXPECT_TRUE(planned->dryRun);
    ASSERT_EQ(planned->results.size(), 2u);
    // In a dry run this status means that the track would be changed.
    EXPECT_EQ(planned->results[0].status, model::TagStatus::changed);
    EXPECT_EQ(read_file(one), before_one);
    EXPECT_EQ(read_file(two), before_two);
    // Shows that remember_release was skipped.
    EXPECT_EQ(stored_release(), "NULL");

    auto written = enrich({.releaseId = release_id, .cover = true});
    ASSERT_TRUE(written) << written.error();
    ASSERT_EQ(written->results.size(), 2u);
    for (const auto& r : written->results) {
        EXPECT_EQ(r.status, model::TagStatus::changed) << r.trackId;
        // No message also means that the cover was found, as a missing one would have left its
        // note on the row.
        EXPECT_EQ(r.message, std::nullopt) << *r.message;
    }
    const std::string tags = metaflac("--export-tags-to=-", one);
    for (const char* line :
         {"TITLE=Love Song (Remastered)\n", "ARTIST=Alpha feat. Beta\n", "ALBUM=First Light\n",
          "ALBUMARTIST=Alpha\n", "TRACKNUMBER=1\n", "GENRE=Electronic\n", "GENRE=Synth-pop\n"}) {
        EXPECT_NE(tags.find(line), std::string::npos) << line << tags;
    }
    EXPECT_EQ(tags.find("DISCNUMBER"), std::string::npos) << tags;
    // These two are looked for by value alone, which leaves open the tag that holds them.
    EXPECT_NE(tags.find("2001"), std::string::npos) << tags;
    EXPECT_NE(tags.find("Warp"), std::string::npos) << tags;
    // The picture is looked for in the second file and decoding is tried on the first, so both
    // written files get a check.
    EXPECT_NE(metaflac("--list --block-type=PICTURE", two).find("type: 3 (Cover (front))"),
              std::string::npos);
    EXPECT_TRUE(tagwriter::testing::decodes(one));
    EXPECT_EQ(stored_release(), release_id);
    // The release group was asked for its genres because the release has none.
    EXPECT_FALSE(fake.requests("/mb/release-group/22222222-2222-2222-2222-222222222222").empty());

    // Undo works on one track. The first file must get its old tags back and lose the picture, as
    // it had none before.
    ASSERT_TRUE(tagwriter::undo_tag_edit(music.library(), music.track_id("A/01.flac")));
    EXPECT_EQ(metaflac("--export-tags-to=-", one), tags_before);
    EXPECT_EQ(metaflac("--list --block-type=PICTURE", one), "");
}

TEST_F(AlbumEnrichment, UnpairedTracksAndAMissingCoverAreReported) {
    // Neither the title nor track number 7 fits the release, which leaves this third file without
    // a pair.
    scanner::testing::write_flac(music.music / "A/03.flac",
                                 {{"TITLE", "Bonus Beat"},
                                  {"ALBUM", "First Light"},
                                  {"ALBUMARTIST", "Alpha"},
                                  {"TRACKNUMBER", "7"}},
                                 3);
    // The new file has to be scanned before enrich_album can see it as a track of the album.
    music.scan();
    // Without this redirect the first address gives no picture, and the search goes on through the
    // remaining two.
    fs::remove(fake.root() / "caa/release" / release_id / "front-1200.redirect");
    auto result = enrich(
        {.releaseId = release_id, .cover = true, .fields = std::vector<std::string>{"title"}});
    ASSERT_TRUE(result) << result.error();
    ASSERT_EQ(result->results.size(), 3u);
    EXPECT_EQ(result->results[0].message,
              "the Cover Art Archive has no front cover for this release");
    // Unpaired tracks are appended after the writer's rows, so the new track is the last of the
    // three.
    EXPECT_EQ(result->results[2].trackId, music.track_id("A/03.flac"));
    EXPECT_EQ(result->results[2].status, model::TagStatus::error);
    EXPECT_EQ(result->results[2].message, "no matching track on this release; left unchanged");
    // Both release sizes, then the release group's front.
    EXPECT_EQ(fake.requests("/caa").size(), 3u);
    // An edit limited to the title must leave the other tags in the file.
    EXPECT_EQ(metaflac("--show-tag=ALBUM", music.music / "A/01.flac"), "ALBUM=First Light\n");
}

TEST_F(AlbumEnrichment, AnUnreachableCoverArchiveIsNotReportedAsAMissingCover) {
    WebAccess offline(
        [this] {
            auto urls = fake.urls();
            // Nothing is expected to listen on port 1, so the cover requests fail without an
            // answer, while MusicBrainz requests still reach the fake.
            urls.coverart = "http://127.0.0.1:1";
            return urls;
        },
        time.clock());
    auto result = enrich_album(music.library(), offline, album(),
                               {.releaseId = release_id, .dryRun = true, .cover = true});
    // The call itself succeeds; the unreachable archive shows up only as a message on each row.
    ASSERT_TRUE(result) << result.error();
    for (const auto& r : result->results) {
        ASSERT_TRUE(r.message);
        EXPECT_TRUE(r.message->starts_with("the Cover Art Archive is not reachable: "))
            << *r.message;
    }
}

// An answer whose body breaks off is an answer: the archive is reachable and has no cover there.
TEST_F(AlbumEnrichment, CoverAnswersWhoseBodyBreaksOffAreNoUnreachableArchive) {
    const std::string release = std::string("/caa/release/") + release_id;
    // The status arrives although the body is cut short. That counts as an answer, so
    // cover.unreachable must stay empty and the plain note is used.
    const nlohmann::json cut_404 = {{"status", 404}, {"body", "Not"}, {"missing", 100}};
    fake.script(release + "/front-1200", nlohmann::json::array({cut_404}));
    fake.script(release + "/front-500", nlohmann::json::array({cut_404}));
    fake.script("/caa/release-group/22222222-2222-2222-2222-222222222222/front-1200",
                nlohmann::json::array({cut_404}));
    auto missing = enrich({.releaseId = release_id, .dryRun = true, .cover = true});
    ASSERT_TRUE(missing) << missing.error();
    for (const auto& r : missing->results)
        EXPECT_EQ(r.message, "the Cover Art Archive has no front cover for this release");
    // One request for each address shows that a broken-off answer does not end the search.
    EXPECT_EQ(fake.requests("/caa").size(), 3u);

    // A picture that breaks off is passed over for the next address.
    fake.forget_requests();
    fake.script(release + "/front-1200", {{{"status", 200}, {"body", "JFIF"}, {"missing", 5000}}});
    // The single 404 scripted for this address was used up by the first call, so this redirect now
    // answers and leads to the whole picture.
    std::ofstream(fake.root() / "caa/release" / release_id / "front-500.redirect")
        << "/caa/images/front.jpg";
    auto found = enrich({.releaseId = release_id, .dryRun = true, .cover = true});
    ASSERT_TRUE(found) << found.error();
    for (const auto& r : found->results)
        EXPECT_EQ(r.message, std::nullopt) << *r.message;
    EXPECT_EQ(fake.requests("/caa").size(), 3u);  // the cut 1200, the 500's redirect, the image
}

TEST_F(AlbumEnrichment, RefusalsBeforeAnyWrite) {
    struct Case {
        std::string id;
        std::string error;
    };
    // The first id is one character short and the second ends in a letter that is no hex digit.
    // The 36 hyphens get past is_mbid and are refused only by the MusicBrainz request, which shows
    // how an id unknown there is reported.
    const std::vector<Case> cases = {
        {"11111111-1111-1111-1111-11111111111", "not a MusicBrainz release id"},
        {"11111111-1111-1111-1111-11111111111g", "not a MusicBrainz release id"},
        {std::string(36, '-'), "not found on MusicBrainz"},
    };
    for (const auto& c : cases) {
        auto result = enrich({.releaseId = c.id});
        ASSERT_FALSE(result) << c.id;
        EXPECT_EQ(result.error(), c.error);
    }
    // The release id is well formed here, so the call gets past the first check and fails at the
    // album lookup.
    auto unknown = enrich_album(music.library(), web, 999, {.releaseId = release_id});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error(), "album not found");
    // None of the refused calls may leave a release id behind.
    EXPECT_EQ(stored_release(), "NULL");
}

}  // namespace
}  // namespace quillet::enrichment
