/*
 * Drives the about section's model against a stub HTTP server and checks what it shows, which
 * addresses it asks for and which pages it opens. Reply bodies come from `aboutRecord`, and a test
 * registers the reply for an artist before the `appear` or `setArtistId` that loads it. The
 * fixture counts the model's `changed` signals in `replies`, and `answered` waits for that count
 * before a test reads the model. Links that the model opens land in `opened` instead of a browser.
 */
#include "app/QuilletUI/artist_about_section_model.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/QuilletKit/link/server_address.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletUI/stub_link_fixture.hpp"

namespace quillet::ui {
namespace {

using namespace std::chrono_literals;
using kit::testing::StubHttpServer;
using kit::testing::StubReply;
using kit::testing::waitUntil;

// The given fields are written after the null defaults, so a field may occur twice in the object
// and the tests count on the later one: `"kind":null` followed by `"kind":"Group"` reads as Group.
// Without fields no comma is added, as a trailing comma is not valid JSON.
QByteArray aboutRecord(const QByteArray& fields) {
    return R"({"artistId":4,"mbid":null,"kind":null,"country":null,"begin":null,"end":null,
      "disambiguation":null,"bio":null,"bioLang":null,"bioSource":null,"note":null,
      "fetchedAt":1,"links":[])" +
           (fields.isEmpty() ? QByteArray() : "," + fields) + "}";
}

// Seven links, of which three become chips: the two wiki kinds are left out, and so are the
// discogs text that is no address and the bandcamp address with a file scheme.
const QByteArray fullAbout = aboutRecord(R"("kind":"Group","country":"SE","begin":"1972",
  "disambiguation":"pop group","bio":"A Swedish group.","bioLang":"en",
  "bioSource":"https://en.wikipedia.org/wiki/Group","links":[
    {"kind":"wikipedia","url":"https://en.wikipedia.org/wiki/Group"},
    {"kind":"official","url":"https://group.example"},
    {"kind":"wikidata","url":"https://www.wikidata.org/wiki/Q1"},
    {"kind":"soundcloud","url":"https://soundcloud.com/group"},
    {"kind":"discogs","url":"not a url"},
    {"kind":"bandcamp","url":"file:///home/user/.ssh/id_rsa"},
    {"kind":"youtube","url":"http://youtube.com/group"}])");

class ArtistAboutSectionTest : public ::testing::Test, protected testing::StubLink {
  protected:
    // Loads of this section change nothing but the record: a reply is seen by its count.
    bool answered(std::size_t requests) {
        // The count must match exactly: a test that asks for a number already passed waits until
        // the timeout and fails.
        return waitUntil([&] { return replies == requests; });
    }

    // Declared before `section`, whose callback writes to it, so that it is built first and
    // destroyed last.
    std::vector<QUrl> opened;
    ArtistAboutSectionModel section{server, 4, [this](const QUrl& url) { opened.push_back(url); },
                                    [] { return QStringLiteral("en"); }};
    std::size_t replies = 0;
    // Connected once `section` and `replies` exist, as members are initialised in the order they
    // are declared.
    QMetaObject::Connection counting =
        QObject::connect(&section, &ArtistAboutSectionModel::changed, [this] { ++replies; });
};

using Sent = testing::SentRequests;

TEST_F(ArtistAboutSectionTest, ShowsFactsBiographyAndTheWebLinksOtherThanWikis) {
    stub.on("GET", "/api/artists/4/about", StubReply{200, fullAbout});
    EXPECT_FALSE(section.visible());
    section.appear();
    ASSERT_TRUE(answered(1));

    EXPECT_EQ(sent(), (Sent{{"GET", "/api/artists/4/about?lang=en"}}));
    EXPECT_TRUE(section.visible());
    EXPECT_EQ(section.facts(), "Group · SE · Since 1972 · pop group");
    EXPECT_TRUE(section.hasBio());
    EXPECT_EQ(section.bio(), "A Swedish group.");
    EXPECT_TRUE(section.showsBioSource());
    const RowListModel& links = *section.links();
    // The chips keep the order of the reply, and the plain http address of the last one is
    // accepted like the https ones.
    ASSERT_EQ(links.count(), 3);
    EXPECT_EQ(links.value(0, "title"), "Official Site");
    EXPECT_EQ(links.value(0, "url"), "https://group.example");
    EXPECT_EQ(links.value(1, "title"), "Soundcloud");
    EXPECT_EQ(links.value(2, "title"), "YouTube");

    section.openBioSource();
    section.openLink(1);
    section.openLink(7);  // no such chip
    // The call with index 7 adds nothing, so only the source page and the Soundcloud chip are
    // here, in the order of the calls.
    EXPECT_EQ(opened, (std::vector<QUrl>{QUrl("https://en.wikipedia.org/wiki/Group"),
                                         QUrl("https://soundcloud.com/group")}));
}

// A kind, a country or a biography makes the card visible; links, a note or an end year alone do
// not. Presence is what counts, as the empty kind shows. A biography's source is offered only when
// it is a web address, and the biography shows without it.
TEST_F(ArtistAboutSectionTest, TheCardIsShownOnlyWithSomethingToSay) {
    const struct {
        const char* name;
        QByteArray fields;
        bool visible;
        bool showsBioSource;
        int chips;
    } cases[] = {
        {"only links and a note",
         R"("note":"n","links":[{"kind":"official","url":"https://a.example"}])", false, false, 1},
        {"only a kind", R"("kind":"Person")", true, false, 0},
        {"an empty kind", R"("kind":"")", true, false, 0},
        {"only an end", R"("end":"2001")", false, false, 0},
        {"only a country", R"("country":"FR")", true, false, 0},
        {"a bio whose source is no URL", R"("bio":"B","bioSource":"see the article")", true, false,
         0},
        {"a bio whose source is no web page", R"("bio":"B","bioSource":"ftp://files.example/b")",
         true, false, 0},
        {"only wiki links", R"("bio":"B","links":[{"kind":"wikipedia","url":"https://w.example"},
           {"kind":"wikidata","url":"https://d.example"}])",
         true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own server, session and model, so no reply or card carries over from
        // the case before.
        StubHttpServer own;
        own.on("GET", "/api/artists/6/about", StubReply{200, aboutRecord(c.fields)});
        ArtistAboutSectionModel model(
            kit::QuilletServer(own.baseURL(), std::make_shared<kit::RestSession>()), 6,
            [](const QUrl&) {}, [] { return QStringLiteral("en"); });
        bool done = false;
        QObject::connect(&model, &ArtistAboutSectionModel::changed, [&] { done = true; });
        model.appear();
        ASSERT_TRUE(waitUntil([&] { return done; }));
        // Shows that the load succeeded, so a card that stays hidden is hidden because of its
        // content and not because of an error.
        ASSERT_TRUE(model.about().has_value());
        EXPECT_EQ(model.visible(), c.visible);
        EXPECT_EQ(model.showsBioSource(), c.showsBioSource);
        EXPECT_EQ(model.links()->count(), c.chips);
    }
}

TEST_F(ArtistAboutSectionTest, AFailedLoadRemovesTheCardAndExpandedIsKept) {
    stub.on("GET", "/api/artists/4/about", StubReply{200, fullAbout});
    section.appear();
    ASSERT_TRUE(answered(1));
    section.setExpanded(true);

    stub.on("GET", "/api/artists/5/about",
            StubReply{502, R"({"error":"Wikipedia did not answer"})"});
    // Changing the artist starts the load by itself; `appear` is not called again.
    section.setArtistId(5);
    // The previous card stays until the answer.
    EXPECT_TRUE(section.visible());
    // A failed load notifies through `changed` too, which makes it the second count.
    ASSERT_TRUE(answered(2));
    EXPECT_FALSE(section.visible());
    EXPECT_FALSE(section.about().has_value());
    EXPECT_EQ(section.links()->count(), 0);
    // The expanded state belongs to the section and not to the record: it outlives both the change
    // of artist and the loss of the card.
    EXPECT_TRUE(section.expanded());
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/artists/4/about?lang=en"},
                            {"GET", "/api/artists/5/about?lang=en"}}));
}

// The load cut short by the change counts as failed (its card goes), and its late reply is
// dropped.
TEST_F(ArtistAboutSectionTest, AnotherArtistDropsTheLateReplyOfTheFirst) {
    const QByteArray second = aboutRecord(R"("kind":"Person")");
    stub.on("GET", "/api/artists/4/about", StubReply{200, second});
    section.appear();
    ASSERT_TRUE(answered(1));
    ASSERT_TRUE(section.visible());

    // Artist 5's reply is held back until the test sends its body.
    stub.on("GET", "/api/artists/5/about",
            StubReply{.body = "", .announcedLength = fullAbout.size()});
    stub.on("GET", "/api/artists/8/about", StubReply{200, second});
    section.setArtistId(5);
    // Waits until the request for artist 5 has reached the server, so that the next change of
    // artist interrupts a load that is really under way.
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 2; }));
    // A request of the test's own on the same session, held the same way, tells when the held
    // replies have come in.
    bool probed = false;
    server.artistAbout(5, "en", false, [&](auto) { probed = true; });
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 3; }));
    // Until artist 5 answers, artist 4's card stays.
    EXPECT_TRUE(section.visible());

    section.setArtistId(8);
    // Checked without waiting: the old card goes during the call itself, before artist 8 can have
    // answered.
    EXPECT_FALSE(section.visible());
    // One count for artist 4, one for the abandoned load of artist 5 and one for the reply of
    // artist 8.
    ASSERT_TRUE(answered(3));
    EXPECT_EQ(section.facts(), "Person");

    // The held body describes a group, so if the late reply were applied, the facts would no
    // longer read "Person".
    stub.sendHeld(fullAbout);
    ASSERT_TRUE(waitUntil([&] { return probed; }));
    // The condition is never met, so this just runs for the full 100 ms and gives a wrongly
    // delivered reply time to show up in `replies`.
    waitUntil([] { return false; }, 100ms);
    EXPECT_EQ(replies, 3u);
    EXPECT_EQ(section.facts(), "Person");
    // Artist 5 is listed twice: once for the section and once for the test's own probe.
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/artists/4/about?lang=en"},
                            {"GET", "/api/artists/5/about?lang=en"},
                            {"GET", "/api/artists/5/about?lang=en"},
                            {"GET", "/api/artists/8/about?lang=en"}}));

    section.disappear();
    EXPECT_TRUE(section.visible());  // nothing was under way
}

// The callback reads `languages` by reference, so changing the list between two loads changes what
// the second one asks for. The second list still holds zh-Hant, but behind de-CH, and the request
// falls to `en`.
TEST_F(ArtistAboutSectionTest, TheContentLanguageIsAskedAtEveryLoad) {
    QStringList languages{"zh-Hans-CN", "en"};
    ArtistAboutSectionModel chinese(
        server, 4, [](const QUrl&) {}, [&] { return kit::preferredContentLanguage(languages); });
    chinese.appear();
    // Waits for the request and not for a reply, since only the address asked for matters here and
    // no reply is registered.
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 1; }));
    languages = {"de-CH", "zh-Hant"};
    chinese.setArtistId(5);
    ASSERT_TRUE(waitUntil([&] { return stub.requests().size() == 2; }));
    EXPECT_EQ(sent(), (Sent{{"GET", "/api/artists/4/about?lang=zh-Hant"},
                            {"GET", "/api/artists/5/about?lang=en"}}));
}

}  // namespace
}  // namespace quillet::ui
