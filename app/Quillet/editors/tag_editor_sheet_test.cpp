/*
 * Checks the tag editor sheet model against a stub HTTP server, from filling the form to the JSON
 * it posts. Tests build a model from a list of tracks, load it, change text or cover state, then
 * start a run and wait for the phase to move on. The stub's reply has to be registered before the
 * call that sends the request, and the recorded requests are then compared with the expected body.
 * The fake actions hold what the model does to the rest of the app: refreshes, alerts and tag
 * targets. A second fixture adds image files on disk for the cover row.
 */
#include "app/Quillet/editors/tag_editor_sheet_model.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "app/Quillet/library/fake_library_actions_fixture.hpp"
#include "app/QuilletKit/link/stub_server_fixture.hpp"
#include "app/QuilletKit/types/coding.hpp"

namespace quillet::app {
namespace {

using kit::schemas::Track;
using kit::testing::StubReply;
using kit::testing::waitUntil;
using Sent = ui::testing::SentRequests;

// Tracks made here differ only in id and title, so two of them share every other field until a
// test changes one. The album id, composer and track number stay unset: loading such a track sends
// no album request, and those fields start out empty.
Track track(std::int64_t id) {
    Track track;
    track.id = id;
    track.title = "Song " + std::to_string(id);
    track.artist = "Band";
    track.artists = {{1, "Band"}, {2, "Guest"}};
    track.album = "Record";
    track.year = 2001;
    track.genres = {"Jazz", "Soul"};
    return track;
}

// Bodies are compared as parsed objects, so key order and white space don't matter. Text that
// isn't a JSON object gives an empty object.
QJsonObject json(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

// Builds a reply with one result, for track 1. The message key is left out altogether when
// `message` is null. Both arguments are pasted in unescaped, so they must not contain quotes or
// backslashes.
QByteArray dryRunReply(const char* status, const char* message = nullptr) {
    const std::string reply =
        std::string(R"({"dryRun":true,"results":[{"trackId":1,"title":"Song 1","status":")") +
        status + "\"" + (message ? std::string(R"(,"message":")") + message + "\"" : "") +
        R"(,"changes":[]}]})";
    return QByteArray::fromStdString(reply);
}

// Each test gets its own fixture object, and with it a fresh stub, request log and set of
// counters.
class TagEditorSheetTest : public ::testing::Test {
  protected:
    // Returns a model whose form is already filled, so any album reply must be registered first.
    // The wait uses EXPECT because gtest's ASSERT macros can't be used in a function that returns
    // a value.
    std::unique_ptr<TagEditorSheetModel> sheet(std::vector<Track> tracks) {
        auto model = std::make_unique<TagEditorSheetModel>(actions, std::move(tracks));
        model->load();
        EXPECT_TRUE(waitUntil([&] { return model->loaded(); }));
        return model;
    }
    kit::testing::StubHttpServer& stub() { return actions.link.stub; }
    const std::vector<kit::testing::RecordedRequest>& requests() { return stub().requests(); }

    // The models keep a reference to this object. As a fixture member it outlives the models that
    // the test bodies hold.
    testing::FakeLibraryActions actions;
};

TEST_F(TagEditorSheetTest, OneTrackIsEditableEverywhereAndNamedInTheHeader) {
    auto one = sheet({track(1)});
    EXPECT_EQ(one->title(), "Edit Tags");
    EXPECT_EQ(one->subtitle(), QStringLiteral(u"Band \u2014 Song 1"));
    EXPECT_TRUE(one->editable("title"));
    EXPECT_TRUE(one->editable("trackNo"));
    EXPECT_EQ(one->placeholder("trackNo"), "");
    EXPECT_EQ(one->placeholder("artists"), "Separate several with ;");
    EXPECT_EQ(one->value("title"), "Song 1");
    // The text comes from the list of artists, joined with "; ", not from the single `artist`,
    // which is just "Band".
    EXPECT_EQ(one->value("artists"), "Band; Guest");
    EXPECT_EQ(one->value("year"), "2001");
    // An absent number shows as empty text, not as 0.
    EXPECT_EQ(one->value("trackNo"), "");
    EXPECT_FALSE(one->canReview());
    // No album id: no album request.
    EXPECT_TRUE(requests().empty());
}

TEST_F(TagEditorSheetTest, SeveralTracksShowWhatTheyShareAndMarkTheRestMixed) {
    auto a = track(1);
    auto b = track(2);
    b.genres = {"Soul", "Jazz"};  // the same genres in another order differ
    b.composer = "Writer";
    a.albumId = 4;  // only one of the tracks has an album: its label is loaded
    // Registered before `sheet`, because the request goes out during the load.
    stub().on("GET", "/api/albums/4", StubReply{200, R"({"album":{"addedAt":0,"durationMs":0,
        "id":4,"label":"Blue Note","maxBitsPerSample":16,"maxSampleRate":44100,"title":"Record",
        "trackCount":2},"tracks":[]})"});
    auto two = sheet({a, b});
    EXPECT_EQ(two->title(), "Edit Tags of 2 Tracks");
    EXPECT_EQ(two->subtitle(),
              "Only the fields you change are written; the others stay as they are.");
    EXPECT_FALSE(two->editable("title"));
    EXPECT_TRUE(two->mixed("title"));
    EXPECT_EQ(two->placeholder("title"), "Multiple values");
    EXPECT_EQ(two->value("title"), "");
    EXPECT_FALSE(two->mixed("album"));
    EXPECT_EQ(two->value("album"), "Record");
    EXPECT_TRUE(two->mixed("genres"));
    EXPECT_TRUE(two->mixed("composers"));
    EXPECT_FALSE(two->mixed("trackNo"));  // both absent
    EXPECT_EQ(two->placeholder("trackNo"), "Single track only");
    EXPECT_EQ(two->value("label"), "Blue Note");
    // Two tracks, but a single lookup, and nothing else was sent.
    EXPECT_EQ(actions.link.sent(), (Sent{{"GET", "/api/albums/4"}}));

    // Equal titles: shown, still not editable.
    auto same = track(3);
    same.title = "Song 1";
    auto equal = sheet({track(1), same});
    EXPECT_EQ(equal->value("title"), "Song 1");
    EXPECT_FALSE(equal->editable("title"));
}

TEST_F(TagEditorSheetTest, LabelOfTwoAlbumsOrOfAFailedLookupStaysEmptyAndUnmixed) {
    auto a = track(1);
    auto b = track(2);
    a.albumId = 4;
    b.albumId = 5;
    // Ids 4 and 5 give no single album to ask for, so no request is made at all.
    auto twoAlbums = sheet({a, b});
    EXPECT_EQ(twoAlbums->value("label"), "");
    EXPECT_FALSE(twoAlbums->mixed("label"));
    EXPECT_TRUE(requests().empty());

    stub().on("GET", "/api/albums/4", StubReply{500, R"({"error":"down"})"});
    // Now both tracks point to album 4, so the lookup does happen and gets the 500. The load must
    // still finish, with an empty label and no alert.
    b.albumId = 4;
    auto failed = sheet({a, b});
    EXPECT_EQ(failed->value("label"), "");
    EXPECT_FALSE(failed->mixed("label"));
    EXPECT_TRUE(actions.alerts.empty());

    // A typed label goes to every track.
    failed->setValue("label", "Impulse!");
    EXPECT_EQ(failed->edit().label, "Impulse!");
}

TEST_F(TagEditorSheetTest, NoTracksMarksEveryFieldButTheLabelMixed) {
    auto none = sheet({});
    EXPECT_EQ(none->title(), "Edit Tags of 0 Tracks");
    // Without tracks there is no shared value for the other nine fields. The label is the
    // exception, since it comes from the album lookup and not from the tracks.
    for (const char* field : tagEditorFieldNames)
        EXPECT_EQ(none->mixed(field), QLatin1String(field) != QLatin1String("label")) << field;
}

TEST_F(TagEditorSheetTest, OnlyChangedFieldsAreSent) {
    auto a = track(1);
    auto b = track(2);
    b.title = "Other";
    auto two = sheet({a, b});

    // A mixed field typed and cleared again is not sent; so is a field changed back.
    two->setValue("title", "X");
    two->setValue("title", "");
    two->setValue("album", "New");
    two->setValue("album", "Record");
    EXPECT_EQ(two->edit(), kit::TagEditFields());
    EXPECT_FALSE(two->canReview());

    // Cleared fields that had a value remove the tag.
    two->setValue("album", "");
    two->setValue("year", "");
    two->setValue("genres", "");
    // An emptied field is sent as an explicit empty value: "" for text, 0 for a number, an empty
    // list for a list. That differs from a field left unset, which is not sent.
    kit::TagEditFields cleared;
    cleared.album = "";
    cleared.year = 0;
    cleared.genres = std::vector<std::string>{};
    EXPECT_EQ(two->edit(), cleared);
    EXPECT_TRUE(two->canReview());
}

TEST(TagEditTextTest, NumbersAndListsAreReadFromTheText) {
    // A blank inside the text, as in "19 99", makes it no number, and so does a trailing line
    // break, which isn't trimmed. The twenty nines don't fit in 64 bits and give 0 too. The last
    // row shows that a no-break space and an em space are trimmed as blanks.
    const std::vector<std::pair<QString, std::int64_t>> numbers{
        {" 7 ", 7},
        {"\t12", 12},
        {"+3", 3},
        {"-2", -2},
        {"19 99", 0},
        {"", 0},
        {"abc", 0},
        {"+", 0},
        {"7\n", 0},
        {"99999999999999999999", 0},
        {QStringLiteral(u"\u00a05\u2003"), 5}};
    for (const auto& [text, number] : numbers)
        EXPECT_EQ(tagEditNumber(text), number) << text.toStdString();

    // Splitting gives "  Ann ", "", " Bob  " and "". Trimming and dropping the empty ones leaves
    // two names.
    EXPECT_EQ(tagEditList(QStringLiteral("  Ann ;; Bob  ;")),
              (std::vector<std::string>{"Ann", "Bob"}));
    EXPECT_EQ(tagEditList(""), std::vector<std::string>{});
    EXPECT_EQ(tagEditList(" ; \t;"), std::vector<std::string>{});
    // The order typed is kept, not sorted, as the order of a list counts as part of its value.
    EXPECT_EQ(tagEditList("B; A"), (std::vector<std::string>{"B", "A"}));
}

TEST_F(TagEditorSheetTest, ReviewThenWriteSendsTheEditAndRefreshesTheLibrary) {
    auto one = sheet({track(1)});
    one->setValue("trackNo", " 4 ");
    one->setValue("composers", "Ann; Bob");
    // Registered once, it answers both the dry run and the write below.
    stub().on("POST", "/api/tags/edit", StubReply{200, dryRunReply("changed")});
    one->review();
    // The phase changes inside `review` itself, before any reply. Waits for a later phase
    // therefore can't be met by the state from before the run.
    EXPECT_EQ(one->phase(), "working");
    ASSERT_TRUE(waitUntil([&] { return one->phase() == "reviewing"; }));
    EXPECT_TRUE(one->canWrite());
    // The track has no album id, so loading sent nothing and the dry run is the first request.
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(json(requests()[0].body),
              json(R"({"trackIds":[1],"edit":{"trackNo":4,"composers":["Ann","Bob"]},
                       "dryRun":true,"removeCover":false})"));

    one->write();
    ASSERT_TRUE(waitUntil([&] { return one->phase() == "done"; }));
    // The write repeats the reviewed edit; only the `dryRun` flag differs.
    EXPECT_EQ(json(requests()[1].body)["dryRun"], false);
    EXPECT_EQ(json(requests()[1].body)["edit"], json(requests()[0].body)["edit"]);
    // Counted after both runs, so the dry run and the write together cause one refresh.
    EXPECT_EQ(actions.refreshes, 1);
    EXPECT_TRUE(one->results()->written());

    // Closing passes an empty target to the actions, which is how the sheet is dismissed.
    one->close();
    ASSERT_EQ(actions.tagTargets.size(), 1u);
    EXPECT_FALSE(actions.tagTargets[0].has_value());
}

TEST_F(TagEditorSheetTest, NothingToWriteKeepsWriteOffButBackWorks) {
    auto one = sheet({track(1)});
    one->setValue("album", "Else");
    for (const auto& reply :
         {dryRunReply("unchanged"), dryRunReply("error"), dryRunReply("changed", "read-only")}) {
        // Registering the same route again replaces the earlier reply, so each round sees its own.
        // The last of the three has the status "changed" but also a message, and such a result
        // doesn't count as something to write.
        stub().on("POST", "/api/tags/edit", StubReply{200, reply});
        one->review();
        ASSERT_TRUE(waitUntil([&] { return one->phase() == "reviewing"; }));
        EXPECT_FALSE(one->canWrite()) << reply.toStdString();
        // Going back keeps the typed text, so the next round can review the same change again.
        one->back();
        EXPECT_EQ(one->phase(), "editing");
        EXPECT_EQ(one->value("album"), "Else");
    }
}

TEST_F(TagEditorSheetTest, AFailedRunShowsTheErrorAndKeepsTheForm) {
    auto one = sheet({track(1)});
    one->setValue("album", "Else");
    stub().on("POST", "/api/tags/edit", StubReply{500, R"({"error":"disk full"})"});
    one->review();
    // `review` has already left "editing", so reaching it again means the failure has arrived.
    ASSERT_TRUE(waitUntil([&] { return one->phase() == "editing"; }));
    EXPECT_EQ(one->error(), "Server error 500: disk full");
    EXPECT_EQ(one->value("album"), "Else");
    EXPECT_TRUE(one->canReview());
    EXPECT_EQ(actions.refreshes, 0);

    // The next run clears the text; a failed write does not refresh the library.
    stub().on("POST", "/api/tags/edit", StubReply{200, dryRunReply("changed")});
    one->review();
    // Checked before waiting: the old error goes when the run starts, not when its reply comes.
    EXPECT_EQ(one->error(), "");
    ASSERT_TRUE(waitUntil([&] { return one->phase() == "reviewing"; }));
    stub().on("POST", "/api/tags/edit", StubReply{409, R"({"error":"busy"})"});
    one->write();
    // A failed write leads back to the form, not to the review, so the edit has to be reviewed
    // again before another write.
    ASSERT_TRUE(waitUntil([&] { return one->phase() == "editing"; }));
    EXPECT_EQ(one->error(), "Server error 409: busy");
    EXPECT_EQ(actions.refreshes, 0);
}

TEST_F(TagEditorSheetTest, TheHeaderWarnsOnlyWhenNoKnownSourceIsWritable) {
    auto one = sheet({track(1)});
    // Makes a server with one source per flag; an empty list gives a known server without sources.
    const auto info = [](std::vector<bool> writable) {
        kit::schemas::ServerInfo server;
        for (const bool flag : writable) {
            kit::schemas::Source source;
            source.writable = flag;
            server.sources.push_back(source);
        }
        return server;
    };
    one->setServerInfo(std::nullopt);
    EXPECT_FALSE(one->readOnlyWarning());
    // A server with no sources gives no warning, although none of them is writable. It takes at
    // least one source, and all of them read-only.
    one->setServerInfo(info({}));
    EXPECT_FALSE(one->readOnlyWarning());
    one->setServerInfo(info({false, false}));
    EXPECT_TRUE(one->readOnlyWarning());
    one->setServerInfo(info({false, true}));
    EXPECT_FALSE(one->readOnlyWarning());
}

class TagEditorCoverTest : public TagEditorSheetTest {
  protected:
    // An image file of this size and format under `name`, or `bytes` as they are.
    QUrl file(const QString& name, QSize size = {4, 3}, const char* format = "PNG") {
        const QString path = QDir(dir.path()).filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        // The explicit format decides the content whatever the suffix says, so a test can make a
        // file whose name and bytes disagree.
        EXPECT_TRUE(image.save(path, format));
        return QUrl::fromLocalFile(path);
    }
    QUrl textFile(const QString& name) {
        const QString path = QDir(dir.path()).filePath(name);
        // The file is flushed and closed when `out` goes out of scope, so the caller gets a URL to
        // a complete file.
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not an image");
        return QUrl::fromLocalFile(path);
    }

    // Deleted with its files when the fixture goes, so paths stay valid for the whole test.
    QTemporaryDir dir;
};

TEST_F(TagEditorCoverTest, OnlyJpegAndPngFilesThatDecodeAreTaken) {
    auto one = sheet({track(1)});
    const QString refused = "Choose a JPEG or PNG image.";
    // The suffix is matched without regard to case.
    one->loadCover(file("front.PNG", {1200, 1200}));
    EXPECT_EQ(one->error(), "");
    ASSERT_TRUE(one->hasNewCover());
    EXPECT_EQ(one->coverCaption(),
              QStringLiteral(u"New cover 1200\u00d71200 for this track. JPEG or PNG."));
    const auto first = *one->coverData();

    // Refusals keep the earlier choice.
    for (const auto& url : {file("front.gif", {2, 2}, "JPEG"), textFile("fake.png"),
                            QUrl::fromLocalFile(QDir(dir.path()).filePath("missing.jpg"))}) {
        // Three different reasons to refuse: JPEG bytes under a .gif name, text under a .png name,
        // and a file that doesn't exist. All give the same message.
        one->loadCover(url);
        EXPECT_EQ(one->error(), refused) << url.toString().toStdString();
        EXPECT_EQ(*one->coverData(), first);
    }

    // A good file clears the error; the bytes are sent as they are in the file.
    const auto jpeg = file("back.JPEG", {2, 5}, "JPEG");
    one->loadCover(jpeg);
    EXPECT_EQ(one->error(), "");
    QFile read(jpeg.toLocalFile());
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    EXPECT_EQ(*one->coverData(), read.readAll());
}

TEST_F(TagEditorCoverTest, CaptionsAndButtonsFollowTheCoverState) {
    std::vector<Track> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve.push_back(track(i));
    auto many = sheet(twelve);
    EXPECT_EQ(many->coverCaption(),
              "Choose or drop a JPEG or PNG. It replaces the front cover of all 12 tracks.");
    EXPECT_FALSE(many->hasNewCover() || many->removeCover());

    // Removing the cover is a change by itself, so the sheet can be reviewed with no text field
    // touched.
    many->markCoverRemoved();
    EXPECT_EQ(many->coverCaption(), "The cover will be removed from these files.");
    EXPECT_TRUE(many->canReview());

    // Choosing an image ends the removal; removing drops the image.
    many->loadCover(file("a.png"));
    EXPECT_FALSE(many->removeCover());
    EXPECT_EQ(many->coverCaption(),
              QStringLiteral(u"New cover 4\u00d73 for all 12 tracks. JPEG or PNG."));
    many->markCoverRemoved();
    EXPECT_FALSE(many->hasNewCover());
    EXPECT_TRUE(many->removeCover());
    many->keepCurrentCover();
    EXPECT_FALSE(many->hasNewCover() || many->removeCover());
    EXPECT_FALSE(many->canReview());

    auto one = sheet({track(1)});
    one->markCoverRemoved();
    EXPECT_EQ(one->coverCaption(), "The cover will be removed from this file.");
}

TEST_F(TagEditorCoverTest, ACoverAloneIsSentWithAnEmptyEdit) {
    auto one = sheet({track(1)});
    // Only the first dropped file counts.
    one->dropCovers({file("a.png", {1, 1}), file("b.png", {2, 2})});
    EXPECT_EQ(one->coverCaption(),
              QStringLiteral(u"New cover 1\u00d71 for this track. JPEG or PNG."));
    EXPECT_TRUE(one->canReview());
    one->dropCovers({});
    EXPECT_TRUE(one->hasNewCover());
    // A dropped link that is not a file is ignored, without a message.
    one->dropCovers({QUrl("https://example.org/cover.png")});
    EXPECT_TRUE(one->hasNewCover());
    EXPECT_EQ(one->error(), "");
    stub().on("POST", "/api/tags/edit", StubReply{200, dryRunReply("changed")});
    one->review();
    ASSERT_TRUE(waitUntil([&] { return one->phase() == "reviewing"; }));
    const auto body = json(requests().back().body);
    EXPECT_EQ(body["edit"].toObject(), QJsonObject());
    // Decoding the sent text must give back the very bytes the model holds.
    EXPECT_EQ(QByteArray::fromBase64(body["coverBase64"].toString().toLatin1()), *one->coverData());
    EXPECT_EQ(body["removeCover"], false);

    one->back();
    one->markCoverRemoved();
    one->review();
    ASSERT_TRUE(waitUntil([&] { return one->phase() == "reviewing"; }));
    const auto removal = json(requests().back().body);
    // Marking the removal dropped the image, so the key is absent, not empty. A request carries
    // either new cover data or the removal.
    EXPECT_FALSE(removal.contains("coverBase64"));
    EXPECT_EQ(removal["removeCover"], true);
}

}  // namespace
}  // namespace quillet::app
