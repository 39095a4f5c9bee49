/*
 * Drives the credits section against a stub HTTP server and checks its state, its rows and the
 * exact requests it sent. A typical test registers replies, calls appear, waits until loading ends
 * and then reads the model. In these requests a plain load is a GET and a refresh is a POST to the
 * same path, which lets a test answer the two differently. The tests of late replies hold a body
 * back, move the section to another album, and release the body only after the new album has been
 * loaded.
 */
#include "app/QuilletUI/album_credits_section_model.hpp"

#include <gtest/gtest.h>

#include <QVariantMap>
#include <vector>

#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletUI/stub_link_fixture.hpp"

namespace quillet::ui {
namespace {

using namespace std::chrono_literals;
using kit::testing::StubHttpServer;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using Content = AlbumCreditsSectionModel::Content;

// Two album groups (one name an artist of the catalogue, one not), and three tracks of which
// the second has no credits.
const QByteArray fullCredits = R"({"albumId":7,"fetchedAt":1700000000,"releaseId":"r-7",
  "releaseUrl":"https://musicbrainz.org/release/r-7",
  "album":[
    {"role":"composer","names":[
      {"name":"Nadia","artistId":31,"detail":"piano","mbid":null,"tracks":["1","3"]},
      {"name":"Otto","artistId":null,"detail":null,"mbid":null,"tracks":[]}]},
    {"role":"vocal and guitar","names":[
      {"name":"Pia","artistId":null,"detail":"","mbid":null,"tracks":["2"]}]}],
  "tracks":[
    {"position":"1","title":"Dawn","trackId":70,"credits":[
      {"role":"composer","names":[{"name":"Nadia","artistId":31,"detail":"piano","mbid":null,"tracks":[]}]},
      {"role":"mix","names":[{"name":"Quinn","artistId":null,"detail":null,"mbid":null,"tracks":[]},
                             {"name":"Rae","artistId":null,"detail":"assistant","mbid":null,"tracks":[]}]}]},
    {"position":"2","title":"Noon","trackId":71,"credits":[]},
    {"position":"3","title":"Dusk","trackId":null,"credits":[
      {"role":"vocal","names":[{"name":"Pia","artistId":null,"detail":null,"mbid":null,"tracks":[]}]}]}]})";

// releaseUrl goes in between quotes, so it must need no JSON escaping, while album and tracks are
// inserted raw and must be whole JSON arrays, "[]" when empty. The albumId is 7 whichever path
// serves the record; the section goes by the path it asked for and does not read this field.
QByteArray creditsRecord(const QByteArray& releaseUrl, const QByteArray& album,
                         const QByteArray& tracks) {
    return R"({"albumId":7,"fetchedAt":1,"releaseId":"r","releaseUrl":")" + releaseUrl +
           R"(","album":)" + album + R"(,"tracks":)" + tracks + "}";
}

const QByteArray oneGroup = R"([{"role":"producer","names":[{"name":"Sol","artistId":null,
  "detail":null,"mbid":null,"tracks":[]}]}])";
const QByteArray oneCreditedTrack = R"([{"position":"A1","title":"Opening","trackId":null,
  "credits":[{"role":"producer","names":[{"name":"Sol","artistId":null,"detail":null,"mbid":null,
  "tracks":[]}]}]}])";

// The section is built for album 7 but not shown, so a test that uses its own models leaves it
// idle and it sends nothing.
class AlbumCreditsSectionTest : public ::testing::Test, protected testing::StubLink {
  protected:
    // Also true before the first load, so it is waited on only after a call that starts one. Those
    // calls set loading before they return, which leaves no gap in which the wait could end too
    // early.
    bool settled() const { return !section.loading(); }

    // Declared before section, whose opener writes to it, so it is built first and destroyed last.
    std::vector<QUrl> opened;
    AlbumCreditsSectionModel section{server, 7, [this](const QUrl& url) { opened.push_back(url); }};
};

using Sent = testing::SentRequests;

TEST_F(AlbumCreditsSectionTest, StoredCreditsAreGroupedByRoleForTheAlbumAndByTrack) {
    stub.on("GET", "/api/albums/7/credits", StubReply{200, fullCredits});
    EXPECT_EQ(section.content(), Content::Nothing);
    section.appear();
    // The reply is handled later, during waitUntil, so the loading state can be checked here
    // without a race.
    EXPECT_TRUE(section.loading());
    EXPECT_EQ(section.content(), Content::LookingUp);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));

    // Comparing the whole list also proves that appear sent one request and no more.
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/albums/7/credits"}}));
    EXPECT_EQ(section.content(), Content::Groups);
    EXPECT_TRUE(section.error().isEmpty());
    EXPECT_TRUE(section.showsReleaseLink());
    EXPECT_TRUE(section.offersTracks());
    EXPECT_FALSE(section.showTracks());

    const RowListModel& groups = *section.groups();
    ASSERT_EQ(groups.count(), 2);
    // The role keeps the server's spelling as a key; the heading is the role's title put in
    // capitals.
    EXPECT_EQ(groups.value(0, "role"), "composer");
    EXPECT_EQ(groups.value(0, "heading"), "COMPOSER");
    EXPECT_EQ(groups.value(1, "role"), "vocal and guitar");
    EXPECT_EQ(groups.value(1, "heading"), "VOCAL AND GUITAR");
    const QVariantList composers = groups.value(0, "names").toList();
    ASSERT_EQ(composers.size(), 2);
    // The detail line joins the detail "piano" with the track positions "1" and "3". The id is
    // written as qint64 because the model stores that type in the map.
    EXPECT_EQ(composers[0].toMap(),
              (QVariantMap{
                  {"name", "Nadia"}, {"artistId", qint64(31)}, {"detail", "piano · Tracks 1, 3"}}));
    // Not an artist of the catalogue: no artist id, so the view writes the plain name.
    EXPECT_EQ(composers[1].toMap(), (QVariantMap{{"name", "Otto"}, {"detail", ""}}));
    EXPECT_EQ(groups.value(1, "names").toList()[0].toMap().value("detail"), " · Track 2");

    // Tracks without credits are left out.
    const RowListModel& tracks = *section.tracks();
    ASSERT_EQ(tracks.count(), 2);
    EXPECT_EQ(tracks.value(0, "position"), "1");
    EXPECT_EQ(tracks.value(0, "heading"), "1. Dawn");
    // The lead is the role's title, not its key, so "mix" becomes "Mixing", followed by two
    // spaces. Names are joined with commas, and a detail follows its name in brackets: Quinn has
    // none, Rae has "assistant".
    EXPECT_EQ(
        tracks.value(0, "lines").toList(),
        (QVariantList{QVariantMap{{"lead", "Composer  "}, {"names", "Nadia (piano)"}},
                      QVariantMap{{"lead", "Mixing  "}, {"names", "Quinn, Rae (assistant)"}}}));
    // Row 1 is the third track of the record, since the second has an empty credits list. The
    // heading keeps the server's position "3" and is not renumbered by row.
    EXPECT_EQ(tracks.value(1, "heading"), "3. Dusk");
    EXPECT_EQ(tracks.value(1, "lines").toList(),
              (QVariantList{QVariantMap{{"lead", "Vocals  "}, {"names", "Pia"}}}));

    // The opener is called directly, so the address is recorded by the time openReleasePage
    // returns.
    section.openReleasePage();
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("https://musicbrainz.org/release/r-7")});
}

TEST_F(AlbumCreditsSectionTest, WhatIsOfferedFollowsTheRecord) {
    // Each row pairs a record with what must be offered for it. In "no album groups, credited
    // tracks" the track list does get a row, yet offersTracks is false because it also requires
    // the content to be Groups.
    const struct {
        const char* name;
        QByteArray record;
        Content content;
        bool offersTracks;
        bool showsReleaseLink;
    } cases[] = {
        {"groups, no track credits",
         creditsRecord("https://musicbrainz.org/release/r", oneGroup, "[]"), Content::Groups, false,
         true},
        {"groups, tracks without credits",
         creditsRecord("http://musicbrainz.org/release/r", oneGroup,
                       R"([{"position":"1","title":"T","trackId":null,"credits":[]}])"),
         Content::Groups, false, true},
        {"no album groups, credited tracks",
         creditsRecord("https://musicbrainz.org/release/r", "[]", oneCreditedTrack),
         Content::NoCredits, false, true},
        {"release page no URL", creditsRecord("not a url", oneGroup, oneCreditedTrack),
         Content::Groups, true, false},
        {"release page empty", creditsRecord("", "[]", "[]"), Content::NoCredits, false, false},
        // Only web pages are opened from server data.
        {"release page a local file", creditsRecord("file:///etc/passwd", oneGroup, "[]"),
         Content::Groups, false, false},
        {"release page a script", creditsRecord("javascript:alert(1)", oneGroup, "[]"),
         Content::Groups, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case keeps replies and request counts from carrying over to the next.
        // It is declared before the model, so it outlives it.
        StubHttpServer own;
        own.on("GET", "/api/albums/5/credits", StubReply{200, c.record});
        std::vector<QUrl> openedHere;
        AlbumCreditsSectionModel model(
            kit::QuilletServer(own.baseURL(), std::make_shared<kit::RestSession>()), 5,
            [&](const QUrl& url) { openedHere.push_back(url); });
        model.appear();
        ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
        EXPECT_EQ(model.content(), c.content);
        EXPECT_EQ(model.offersTracks(), c.offersTracks);
        EXPECT_EQ(model.showsReleaseLink(), c.showsReleaseLink);
        // Called in every case, also where no link is shown, to prove that the call itself does
        // nothing without a web address.
        model.openReleasePage();
        EXPECT_EQ(openedHere.size(), c.showsReleaseLink ? 1u : 0u);
    }
}

TEST_F(AlbumCreditsSectionTest, AFirstFailureIsShownAndTryAgainAsksForAFreshLookup) {
    // A null error means that the exact wording is not compared; the test then asks only for some
    // text. The first case expects the app's own sentence in place of the server's message, the
    // next two the description as it comes.
    const struct {
        const char* name;
        StubReply reply;
        const char* error;
    } cases[] = {
        {"not linked",
         {404, R"({"error":"Album has no MusicBrainz release; use Find Album Info first"})"},
         "This album is not linked to a MusicBrainz release yet. Use Find Album Info… to choose "
         "it, "
         "then credits appear here."},
        {"server message",
         {502, R"({"error":"MusicBrainz did not answer"})"},
         "Server error 502: MusicBrainz did not answer"},
        {"no error object", {500, "oops", "text/plain"}, "Server error 500: Internal Server Error"},
        {"undecodable record", {200, R"({"album":"none"})"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StubHttpServer own;
        own.on("GET", "/api/albums/5/credits", c.reply);
        AlbumCreditsSectionModel model(
            kit::QuilletServer(own.baseURL(), std::make_shared<kit::RestSession>()), 5,
            [](const QUrl&) {});
        model.appear();
        ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
        EXPECT_EQ(model.content(), Content::Failed);
        if (c.error) {
            EXPECT_EQ(model.error(), QString::fromUtf8(c.error));
        }
        EXPECT_FALSE(model.error().isEmpty());
        EXPECT_FALSE(model.showsReleaseLink());

        // The GET reply still fails, so the groups seen below can come only from the POST that
        // refresh sends.
        own.on("POST", "/api/albums/5/credits",
               StubReply{200, creditsRecord("https://musicbrainz.org/release/r", oneGroup, "[]")});
        model.refresh();
        // The error stays while the fresh lookup runs: there are no credits to show yet.
        EXPECT_TRUE(model.loading());
        EXPECT_EQ(model.content(), Content::LookingUp);
        ASSERT_TRUE(waitUntil([&] { return !model.loading(); }));
        EXPECT_EQ(model.content(), Content::Groups);
        // A record that arrives clears the earlier error, so the section cannot hold both.
        EXPECT_TRUE(model.error().isEmpty());
        // Asserted, not expected, because the lines below index into the list.
        ASSERT_EQ(own.requests().size(), 2u);
        EXPECT_EQ(own.requests()[0].method, "GET");
        EXPECT_EQ(own.requests()[1].method, "POST");
        EXPECT_EQ(own.requests()[1].target, "/api/albums/5/credits");
    }
}

TEST_F(AlbumCreditsSectionTest, AFailedRefreshKeepsTheCreditsShownWithoutAnError) {
    stub.on("GET", "/api/albums/7/credits", StubReply{200, fullCredits});
    stub.on("POST", "/api/albums/7/credits", StubReply{502, R"({"error":"MusicBrainz is down"})"});
    section.appear();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    // Switched on so that the checks below can tell whether a failed or a successful refresh
    // resets the user's choice. Neither does.
    section.setShowTracks(true);

    section.refresh();
    // No progress row while credits are shown.
    EXPECT_TRUE(section.loading());
    // LookingUp is given only while no credits are held, so a refresh over shown credits leaves
    // the content at Groups.
    EXPECT_EQ(section.content(), Content::Groups);
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/albums/7/credits"}, {"POST", "/api/albums/7/credits"}}));
    EXPECT_EQ(section.content(), Content::Groups);
    EXPECT_TRUE(section.error().isEmpty());
    EXPECT_EQ(section.groups()->count(), 2);
    EXPECT_TRUE(section.showTracks());

    // A refresh that succeeds replaces the credits.
    stub.on("POST", "/api/albums/7/credits",
            StubReply{200, creditsRecord("https://musicbrainz.org/release/r", "[]", "[]")});
    // The route was registered again above, and the new reply takes the place of the 502 one.
    section.refresh();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    EXPECT_EQ(section.content(), Content::NoCredits);
    EXPECT_EQ(section.groups()->count(), 0);
    // The choice is kept even though the new record offers no tracks; showTracks and offersTracks
    // are independent.
    EXPECT_TRUE(section.showTracks());
}

TEST_F(AlbumCreditsSectionTest, AnotherAlbumDropsTheLateReplyOfTheFirst) {
    const QByteArray second = creditsRecord("https://musicbrainz.org/release/two", oneGroup, "[]");
    // The first album's reply is held back until the test sends its body.
    stub.on("GET", "/api/albums/7/credits",
            StubReply{.body = "", .announcedLength = fullCredits.size()});
    stub.on("GET", "/api/albums/8/credits", StubReply{200, second});
    section.appear();
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    // A request of the test's own on the same session, held the same way, tells when the held
    // replies have come in.
    bool probed = false;
    server.albumCredits(7, false, [&](auto) { probed = true; });
    // Both requests must have reached the server before the body is released, or one of them would
    // not be among the held replies.
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 2; }));

    // The section is shown, so the new id starts a load at once and raises the generation. Loading
    // was already true for album 7 and stays true.
    section.setAlbumId(8);
    EXPECT_TRUE(section.loading());
    // Album 7's reply is still held, so only the reply for album 8 can end the loading.
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    ASSERT_EQ(section.content(), Content::Groups);
    EXPECT_EQ(section.credits()->releaseUrl, "https://musicbrainz.org/release/two");

    // The held replies announced the length of fullCredits, so sending exactly this body completes
    // them.
    stub.sendHeld(fullCredits);
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    // The condition is never met, so this waits the full 100 ms. It gives the section's own late
    // reply time to arrive should it come after the probe's.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(section.credits()->releaseUrl, "https://musicbrainz.org/release/two");
    // One group is the mark of album 8's record; fullCredits would have given two.
    EXPECT_EQ(section.groups()->count(), 1);
    EXPECT_FALSE(section.loading());
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/albums/7/credits"},
                            {"GET", "/api/albums/7/credits"},
                            {"GET", "/api/albums/8/credits"}}));
}

// A fresh lookup asked for on one album and answered after the page moved to another never shows
// the first album's credits on the second.
TEST_F(AlbumCreditsSectionTest, ARefreshAnsweredAfterAnotherAlbumIsDropped) {
    const QByteArray second = creditsRecord("https://musicbrainz.org/release/two", oneGroup, "[]");
    // Album 7's stored record has the same body as album 8's, while the held refresh carries
    // fullCredits. If the late reply got through, it would show as two groups and two tracks
    // instead of one and none.
    stub.on("GET", "/api/albums/7/credits", StubReply{200, second});
    stub.on("POST", "/api/albums/7/credits",
            StubReply{.body = "", .announcedLength = fullCredits.size()});
    stub.on("GET", "/api/albums/8/credits", StubReply{200, second});
    section.appear();
    ASSERT_TRUE(waitUntil([&] { return settled(); }));
    section.refresh();
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 2; }));
    bool probed = false;
    // Asks for a refresh too, so that the probe goes to the held POST route; a plain load would be
    // answered at once.
    server.albumCredits(7, true, [&](auto) { probed = true; });
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 3; }));

    section.setAlbumId(8);
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 4 && settled(); }));
    stub.sendHeld(fullCredits);
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(section.groups()->count(), 1);
    EXPECT_EQ(section.tracks()->count(), 0);
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/albums/7/credits"},
                            {"POST", "/api/albums/7/credits"},
                            {"POST", "/api/albums/7/credits"},
                            {"GET", "/api/albums/8/credits"}}));
}

TEST_F(AlbumCreditsSectionTest, NothingIsAskedBeforeTheSectionIsShownNorKeptAfterItGoes) {
    // A silent reply never answers, so the load is still under way when disappear is called.
    stub.on("GET", "/api/albums/9/credits", StubReply{.silent = true});
    // Before appear a new id is only stored; the request sent later is for album 9, not 7.
    section.setAlbumId(9);
    EXPECT_FALSE(section.loading());
    EXPECT_TRUE(stub.requests().empty());

    section.appear();
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    section.disappear();
    EXPECT_FALSE(section.loading());
    // With neither credits nor an error held, ending the load leads back to Nothing, not to
    // Failed.
    EXPECT_EQ(section.content(), Content::Nothing);
    // After disappear the section is no longer shown, so this id is stored without a request and
    // the count stays at 1.
    section.setAlbumId(10);
    EXPECT_EQ(stub.requests().size(), 1u);
}

}  // namespace
}  // namespace quillet::ui
