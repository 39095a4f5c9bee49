/*
 * Checks how a release candidate becomes a row of display values, and how the AcoustID key field
 * loads, saves and reloads its text. The row tests call the formatting functions directly on
 * hand-made releases. The key field tests run the real model against a stub HTTP server: they set
 * a reply with `on`, act on the field and wait until the model shows the effect. Replies arrive
 * later than the call, so a wait has to name a state that did not hold before it.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <string>
#include <vector>

#include "app/Quillet/editors/acoustid_key_field_model.hpp"
#include "app/Quillet/editors/release_candidate_row.hpp"
#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using kit::schemas::ReleaseCandidate;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using Sent = ui::testing::SentRequests;

// Leaves date, country, label, catalogue number and cover unset, so a test adds just the parts it
// is about. The source "search" makes the candidate a match by name.
ReleaseCandidate candidate(std::int64_t tracks, std::int64_t discs) {
    ReleaseCandidate release;
    release.id = "mbid";
    release.title = "Record";
    release.artist = "Band";
    release.trackCount = tracks;
    release.discCount = discs;
    release.source = "search";
    return release;
}

TEST(ReleaseCandidateRowTest, DetailsJoinTheGivenFactsAndTheCounts) {
    EXPECT_EQ(candidateDetails(candidate(12, 1)), "12 tracks");
    // A disc count of 0 or 1 adds no part; the count shows from 2 on.
    EXPECT_EQ(candidateDetails(candidate(12, 0)), "12 tracks");
    EXPECT_EQ(candidateDetails(candidate(24, 2)), QStringLiteral(u"24 tracks \u00b7 2 discs"));

    auto dated = candidate(10, 1);
    dated.date = "2001-03-05";
    dated.country = "GB";
    EXPECT_EQ(candidateDetails(dated), QStringLiteral(u"2001-03-05 \u00b7 GB \u00b7 10 tracks"));

    auto full = candidate(3, 1);
    full.date = "1999";
    full.country = "";  // present but empty: still a part
    full.label = "Label";
    full.catalogNumber = "CAT 1";
    EXPECT_EQ(candidateDetails(full),
              QStringLiteral(u"1999 \u00b7  \u00b7 Label \u00b7 CAT 1 \u00b7 3 tracks"));
}

TEST(ReleaseCandidateRowTest, ScoreKindAndCover) {
    auto release = candidate(1, 1);
    release.score = 0.934;
    auto row = candidateRow(release);
    const auto roles = candidateRowRoles();
    // Row values have no names of their own: the position of a role in the role list is also the
    // position of its value in the row.
    const auto at = [&](const QVariantList& values, const char* role) {
        return values.at(roles.indexOf(role));
    };
    EXPECT_EQ(at(row, "score").toString(), "93%");
    EXPECT_TRUE(at(row, "strongScore").toBool());
    // Just below the limit for a strong score: 0.79 is not strong, while 0.8 further down is.
    release.score = 0.79;
    row = candidateRow(release);
    EXPECT_EQ(at(row, "score").toString(), "79%");
    EXPECT_FALSE(at(row, "strongScore").toBool());
    EXPECT_EQ(at(row, "matchKind").toString(), "by name");
    EXPECT_FALSE(at(row, "bySound").toBool());
    EXPECT_TRUE(at(row, "coverUrl").toUrl().isEmpty());

    release.score = 0.8;
    release.source = "fingerprint";
    release.recognizedTracks = 7;
    release.coverUrl = "https://coverartarchive.org/release/mbid/front-250";
    row = candidateRow(release);
    EXPECT_EQ(at(row, "score").toString(), "80%");
    EXPECT_TRUE(at(row, "strongScore").toBool());
    EXPECT_EQ(at(row, "matchKind").toString(), "7 by sound");
    EXPECT_TRUE(at(row, "bySound").toBool());
    EXPECT_EQ(at(row, "coverUrl").toUrl(), QUrl(QString::fromStdString(*release.coverUrl)));

    // Text that is no web address leaves the cover empty, just as a missing address does.
    release.coverUrl = "not a url at all";
    EXPECT_TRUE(at(candidateRow(release), "coverUrl").toUrl().isEmpty());
    // 12.5 percent shows as 13, so a half is rounded up and not cut off.
    EXPECT_EQ(candidateScore(0.125), "13%");
    EXPECT_EQ(candidateScore(0), "0%");
}

// `field` is declared last because it is built from `actions` and reads `source` through the
// lambda. A test can therefore reassign `source`, and the field uses the new one at its next save.
class AcoustIdKeyFieldTest : public ::testing::Test {
  protected:
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }
    // Needs at least one request to have arrived, so call it after waiting for an effect of that
    // request.
    QJsonObject lastBody() {
        return QJsonDocument::fromJson(stub().requests().back().body).object();
    }

    testing::FakeLibraryActions actions;
    LibrarySource source = LibrarySource::local();
    AcoustIdKeyFieldModel field{actions, [this] { return source; }};
};

TEST_F(AcoustIdKeyFieldTest, SavesTheTrimmedKeyAndSaysWhere) {
    stub().on("GET", "/api/settings", StubReply{200, R"({"other":"x"})"});
    int keyChanges = 0;
    QObject::connect(&field, &AcoustIdKeyFieldModel::keyChanged, [&] { ++keyChanges; });
    field.refresh();
    // The key is empty before and after this load, so the signal is the one sign that the reply
    // came in.
    ASSERT_TRUE(waitUntil([&] { return keyChanges == 1; }));
    EXPECT_EQ(field.key(), "");
    EXPECT_FALSE(field.canSave());

    field.setKey("  abc123 \n");
    EXPECT_TRUE(field.canSave());
    field.save();
    ASSERT_TRUE(waitUntil([&] { return field.status() == "Saved on This Computer."; }));
    EXPECT_EQ(lastBody(), QJsonObject({{"acoustidKey", "abc123"}}));
    // The field keeps the text as typed; the trimmed text is what the server has.
    EXPECT_EQ(field.key(), "  abc123 \n");
    EXPECT_FALSE(field.canSave());

    // The saved line asks for the source when the reply arrives, so the new name appears without a
    // new field model.
    source = LibrarySource::remote("Studio", QUrl("http://studio:8840"));
    field.setKey("def");
    field.save();
    ASSERT_TRUE(waitUntil([&] { return field.status() == "Saved on Studio."; }));

    // An empty field removes the key.
    field.setKey(" ");
    field.save();
    ASSERT_TRUE(waitUntil([&] { return field.status() == "Removed."; }));
    EXPECT_EQ(QJsonDocument::fromJson(stub().requests().back().body).object(),
              QJsonObject({{"acoustidKey", QJsonValue::Null}}));
    // One load and three saves. Removing the key is a PUT with null, not a request of another
    // kind.
    EXPECT_EQ(actions.link.sent(), (Sent{{"GET", "/api/settings"},
                                         {"PUT", "/api/settings"},
                                         {"PUT", "/api/settings"},
                                         {"PUT", "/api/settings"}}));
}

TEST_F(AcoustIdKeyFieldTest, ALibraryChangeReloadsAndDiscardsUnsavedText) {
    stub().on("GET", "/api/settings", StubReply{200, R"({"acoustidKey":"stored"})"});
    field.refresh();
    ASSERT_TRUE(waitUntil([&] { return field.key() == "stored"; }));
    EXPECT_FALSE(field.canSave());
    field.setKey("typed");
    field.refresh();  // same version: nothing sent
    EXPECT_EQ(stub().requests().size(), 1u);

    stub().on("GET", "/api/settings", StubReply{200, R"({"acoustidKey":42})"});
    // Without a new version the next `refresh()` would send nothing, as the call above shows.
    actions.libraryVersionValue = 1;
    field.refresh();
    ASSERT_TRUE(waitUntil([&] { return field.key() == ""; }));
    // A number is no key: empty field, nothing to save.
    EXPECT_FALSE(field.canSave());

    stub().on("GET", "/api/settings", StubReply{500, R"({"error":"down"})"});
    // The key is empty at this point, so without some typed text the wait below would pass before
    // the failed load arrived.
    field.setKey("typed");
    actions.libraryVersionValue = 2;
    field.refresh();
    ASSERT_TRUE(waitUntil([&] { return field.key() == ""; }));
    // A failed load empties the field but writes no status.
    EXPECT_EQ(field.status(), "");
}

TEST_F(AcoustIdKeyFieldTest, AFailedSaveShowsTheErrorAndKeepsTheSavedKey) {
    stub().on("GET", "/api/settings", StubReply{200, R"({"acoustidKey":"stored"})"});
    field.refresh();
    ASSERT_TRUE(waitUntil([&] { return field.key() == "stored"; }));
    stub().on("PUT", "/api/settings", StubReply{403, R"({"error":"read-only catalogue"})"});
    field.setKey("new");
    field.save();
    ASSERT_TRUE(waitUntil([&] { return !field.status().isEmpty(); }));
    EXPECT_EQ(field.status(), "Server error 403: read-only catalogue");
    // The refused save left "stored" as the saved value, so "new" can still be saved, and typing
    // "stored" again turns saving off.
    EXPECT_TRUE(field.canSave());
    field.setKey("stored");
    EXPECT_FALSE(field.canSave());
}

}  // namespace
}  // namespace quillet::app
