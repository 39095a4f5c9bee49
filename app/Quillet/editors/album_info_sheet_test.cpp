/*
 * Runs the album information sheet against a stub HTTP server, from the match through the review
 * to the write, and checks both what the sheet shows and what it sends. `sheet()` hands a test a
 * model whose match reply has already arrived; the test then sets the enrich reply, calls
 * `preview()` or `write()` and waits for the next phase. Dry runs and writes use the same path, so
 * a later `on` replaces the reply for both.
 */
#include "app/Quillet/editors/album_info_sheet_model.hpp"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::app {
namespace {

using kit::testing::StubReply;
using kit::testing::waitUntil;
using Sent = ui::testing::SentRequests;

// The two candidates differ in what the tests need: r1 was recognized by sound and has a web page,
// while r2 was found by name and carries a script address that must not be opened.
const char* twoCandidates = R"json({"albumId":7,"fingerprinted":8,"recognized":6,
    "notes":["AcoustID answered slowly"],"candidates":[
    {"id":"r1","title":"Record","artist":"Band","trackCount":10,"discCount":1,"score":0.9,
     "recognizedTracks":6,"source":"fingerprint","url":"https://musicbrainz.org/release/r1"},
    {"id":"r2","title":"Record (Deluxe)","artist":"Band","trackCount":14,"discCount":1,
     "score":0.5,"recognizedTracks":0,"source":"search","url":"javascript:alert(1)"}]})json";

// Builds an enrich reply for one track with the given status. It says "dryRun" true even where a
// test uses it to answer a write, so the "done" phase there follows from what the model asked for
// and not from this flag.
QByteArray dryRun(const char* status) {
    return QByteArray::fromStdString(
        std::string(R"({"dryRun":true,"results":[{"trackId":1,"title":"A","status":")") + status +
        R"(","changes":[]}]})");
}

class AlbumInfoSheetTest : public ::testing::Test {
  protected:
    // Sets the match reply itself, so it overrides one a test has set before. A test that needs a
    // failing match has to build its model by hand.
    std::unique_ptr<AlbumInfoSheetModel> sheet(bool hasCover = false,
                                               const char* match = twoCandidates) {
        stub().on("GET", "/api/albums/7/match", StubReply{200, match});
        auto model = std::make_unique<AlbumInfoSheetModel>(
            actions, AlbumInfoTarget{7, "Record", hasCover},
            [this](const QUrl& url) { opened.push_back(url); });
        model->start();
        EXPECT_EQ(model->phase(), "searching");
        // `EXPECT` rather than `ASSERT`, which cannot be used in a function that returns a value.
        EXPECT_TRUE(waitUntil([&] { return model->phase() != "searching"; }));
        return model;
    }
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }
    QJsonObject lastBody() {
        return QJsonDocument::fromJson(stub().requests().back().body).object();
    }
    // Has an effect only while the model is choosing, because the setter ignores calls in other
    // phases.
    void untickAll(AlbumInfoSheetModel& model) {
        for (const auto& name : model.fieldNames())
            model.setFieldChecked(name.toMap()["key"].toString(), false);
    }

    testing::FakeLibraryActions actions;
    std::vector<QUrl> opened;
};

TEST_F(AlbumInfoSheetTest, TheMatchSelectsTheFirstCandidateAndTheCoverFollowsTheArtwork) {
    auto without = sheet(false);
    EXPECT_EQ(without->phase(), "choosing");
    EXPECT_TRUE(without->cover());
    EXPECT_EQ(without->coverLabel(), "Add the cover");
    EXPECT_EQ(without->selected(), "r1");
    EXPECT_EQ(without->selectedIndex(), 0);
    EXPECT_EQ(without->candidates()->count(), 2);
    EXPECT_EQ(without->recognizedLine(), "Recognized 6 of 8 tracks by their sound");
    EXPECT_EQ(without->notes(), QStringList{"AcoustID answered slowly"});
    EXPECT_TRUE(without->canReview());
    // Opening the sheet sends the match request alone; no dry run starts unasked.
    EXPECT_EQ(actions.link.sent(), (Sent{{"GET", "/api/albums/7/match"}}));

    auto with = sheet(true);
    EXPECT_FALSE(with->cover());
    EXPECT_EQ(with->coverLabel(), "Replace the cover");
}

TEST_F(AlbumInfoSheetTest, NoCandidatesIsNoFailureButLeavesNothingToReview) {
    auto empty = sheet(false, R"({"albumId":7,"fingerprinted":0,"recognized":0,"notes":[],
                                  "candidates":[]})");
    EXPECT_EQ(empty->phase(), "choosing");
    EXPECT_EQ(empty->selected(), "");
    EXPECT_EQ(empty->selectedIndex(), -1);
    EXPECT_EQ(empty->recognizedLine(), "");
    // All fields and the cover are ticked here, so the missing selection is what prevents the
    // review.
    EXPECT_FALSE(empty->canReview());
    EXPECT_FALSE(empty->showsMusicBrainzLink());
}

TEST_F(AlbumInfoSheetTest, TheFieldsListIsLeftOutForAllNineAndEmptyForNone) {
    auto model = sheet(true);
    stub().on("POST", "/api/albums/7/enrich", StubReply{200, dryRun("changed")});
    model->preview();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == "reviewing"; }));
    // Compares the whole body, so a "fields" entry would fail the test even if it named all nine.
    EXPECT_EQ(
        lastBody(),
        QJsonObject(
            {{"releaseId", "r1"}, {"cover", false}, {"onlyMissing", false}, {"dryRun", true}}));

    // The setters below would be ignored during the review, so the sheet goes back first.
    model->back();
    untickAll(*model);
    EXPECT_FALSE(model->canReview());  // no field and no cover
    model->setCover(true);
    EXPECT_TRUE(model->canReview());
    model->setOnlyMissing(true);
    model->preview();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == "reviewing"; }));
    // The empty list has to be sent as such: leaving it out would ask for all nine fields.
    EXPECT_EQ(lastBody()["fields"], QJsonArray());
    EXPECT_EQ(lastBody()["cover"], true);
    EXPECT_EQ(lastBody()["onlyMissing"], true);

    model->back();
    model->setFieldChecked("year", true);
    model->setFieldChecked("genres", true);
    model->setSelected("r2");
    model->preview();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == "reviewing"; }));
    EXPECT_EQ(lastBody()["fields"], QJsonArray({"year", "genres"}));
    EXPECT_EQ(lastBody()["releaseId"], "r2");
}

TEST_F(AlbumInfoSheetTest, ReviewBackAndWrite) {
    auto model = sheet();
    // Neither status changes a track, so the dry run can be reviewed but there is nothing to
    // write.
    for (const char* status : {"unchanged", "error"}) {
        stub().on("POST", "/api/albums/7/enrich", StubReply{200, dryRun(status)});
        model->preview();
        ASSERT_TRUE(waitUntil([&] { return model->phase() == "reviewing"; }));
        EXPECT_FALSE(model->canWrite()) << status;
        // The selected r1 has a web page; the link is hidden because the sheet is no longer
        // choosing.
        EXPECT_FALSE(model->showsMusicBrainzLink());
        model->back();
        EXPECT_EQ(model->phase(), "choosing");
        EXPECT_EQ(model->selected(), "r1");
        EXPECT_TRUE(model->cover());
    }
    stub().on("POST", "/api/albums/7/enrich", StubReply{200, dryRun("changed")});
    model->preview();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == "reviewing"; }));
    ASSERT_TRUE(model->canWrite());
    model->write();
    // The phase changes within the call, before the server has answered.
    EXPECT_EQ(model->phase(), "writing");
    ASSERT_TRUE(waitUntil([&] { return model->phase() == "done"; }));
    EXPECT_EQ(lastBody()["dryRun"], false);
    // Three dry runs and one write lead to one refresh, so the dry runs cause none.
    EXPECT_EQ(actions.refreshes, 1);
    EXPECT_TRUE(model->results()->written());

    model->close();
    // Closing is passed on as a target without a value.
    ASSERT_EQ(actions.albumInfoTargets.size(), 1u);
    EXPECT_FALSE(actions.albumInfoTargets[0].has_value());
}

TEST_F(AlbumInfoSheetTest, AWriteIsNotWithdrawnWhenTheSheetCloses) {
    auto model = sheet();
    stub().on("POST", "/api/albums/7/enrich", StubReply{200, dryRun("changed")});
    model->preview();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == "reviewing"; }));
    model->write();
    model->close();
    model.reset();
    // The model is gone, so the refresh is the remaining sign that the reply to the write was
    // handled.
    ASSERT_TRUE(waitUntil([&] { return actions.refreshes == 1; }));
    // The match, the dry run and the write.
    EXPECT_EQ(stub().requests().size(), 3u);
}

TEST_F(AlbumInfoSheetTest, EveryFailureEndsInTheFailedPhaseWithItsDescription) {
    stub().on("GET", "/api/albums/7/match", StubReply{502, R"({"error":"MusicBrainz is down"})"});
    // Made without `sheet()`, which would replace the 502 with a good match.
    AlbumInfoSheetModel failedMatch(actions, AlbumInfoTarget{7, "Record", false});
    failedMatch.start();
    ASSERT_TRUE(waitUntil([&] { return failedMatch.phase() == "failed"; }));
    EXPECT_EQ(failedMatch.failure(), "Server error 502: MusicBrainz is down");

    auto model = sheet();
    stub().on("POST", "/api/albums/7/enrich", StubReply{500, R"({"error":"boom"})"});
    model->preview();
    ASSERT_TRUE(waitUntil([&] { return model->phase() == "failed"; }));
    EXPECT_EQ(model->failure(), "Server error 500: boom");

    auto writer = sheet();
    stub().on("POST", "/api/albums/7/enrich", StubReply{200, dryRun("changed")});
    writer->preview();
    ASSERT_TRUE(waitUntil([&] { return writer->phase() == "reviewing"; }));
    // Swapped in only after the review, since the dry run has to succeed before `write()` does
    // anything.
    stub().on("POST", "/api/albums/7/enrich", StubReply{409, R"({"error":"locked"})"});
    writer->write();
    ASSERT_TRUE(waitUntil([&] { return writer->phase() == "failed"; }));
    EXPECT_EQ(writer->failure(), "Server error 409: locked");
    // Neither the failed dry run nor the failed write refreshes the library.
    EXPECT_EQ(actions.refreshes, 0);
}

TEST_F(AlbumInfoSheetTest, TheMusicBrainzLinkFollowsTheSelectionAndOpensOnlyWebPages) {
    auto model = sheet();
    EXPECT_TRUE(model->showsMusicBrainzLink());
    model->openMusicBrainz();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl("https://musicbrainz.org/release/r1"));

    model->setSelected("r2");  // a link that is no web page
    EXPECT_FALSE(model->showsMusicBrainzLink());
    // Hiding the link is not the sole guard: the call itself also opens nothing, and the count
    // stays at 1.
    model->openMusicBrainz();
    EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace quillet::app
