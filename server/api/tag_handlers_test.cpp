// The tag routes' handlers over a real catalogue and real FLAC files, with a subscription to the
// hub's broadcasts standing in for the WebSocket clients.
#include <gtest/gtest.h>

#include <variant>

#include "core/text/base64.hpp"
#include "server/api/tag_handlers.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/write_fixture.hpp"
#include "server/zones/hub.hpp"
#include "server/zones/message_queue.hpp"

namespace quillet::api {
namespace {

namespace fs = std::filesystem;
using scanner::testing::query_integer;
using scanner::testing::write_flac;
using tagwriter::testing::metaflac;

// Each test calls the handlers directly with requests built by hand, so neither routing nor HTTP
// parsing takes part. `state` shares the library that `music` scans into, which is why the ids
// from `track` are known to the handlers.
class TagHandlers : public ::testing::Test {
  protected:
    void SetUp() override {
        state.library = music.catalogue.library;
        // The hub is created over the library set on the line above, so the two assignments keep
        // this order.
        state.hub = zones::Hub::create(state.library);
        // Messages are collected as they are sent, as a WebSocket session would take them.
        broadcasts = state.hub->channel().subscribe([this] {
            // The queue wakes its reader only for a message that finds it empty, so each wake has
            // to pop until no text is left. The lambda reads the member `broadcasts`, which is set
            // once `subscribe` has returned; the tests send nothing before that.
            for (auto item = broadcasts->pop(); std::holds_alternative<zones::MessageText>(item);
                 item = broadcasts->pop()) {
                heard.push_back(*std::get<zones::MessageText>(item));
            }
        });
    }

    // The id exists only after the scan has put the file in the catalogue, hence write, scan, look
    // up.
    std::int64_t track(const std::string& rel_path, const scanner::testing::Tags& tags) {
        write_flac(music.music / rel_path, tags);
        music.scan();
        return music.track_id(rel_path);
    }

    static http::Request post(std::string body) {
        http::Request request;
        request.method = "POST";
        request.headers = {{"Content-Type", "application/json"}};
        request.body = std::move(body);
        return request;
    }
    // Fills in what a router would take from the path: the value and its name stand at the same
    // index. The id is text, so a test can also pass one that is not a number.
    static http::Request on_track(std::string id) {
        http::Request request = post("");
        request.path_params = {std::move(id)};
        request.path_names = {"id"};
        return request;
    }
    // Consecutive ids as the inside of a JSON array: `ids(7, 3)` gives `7,8,9`, and a count of 0
    // gives nothing, so the request holds an empty list.
    static std::string ids(std::int64_t first, std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            out += (i ? "," : "") + std::to_string(first + static_cast<std::int64_t>(i));
        }
        return out;
    }

    scanner::testing::MusicLibrary music;
    AppState state;
    std::shared_ptr<zones::MessageQueue> broadcasts;
    std::vector<std::string> heard;
};

// The cases share one file and depend on their order: the third writes "Uno", which is what makes
// the same title "unchanged" in the fourth.
TEST_F(TagHandlers, EditsBroadcastOnlyWhenAFileChanged) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const std::string changed = R"({"type":"library.changed"})";
    const struct {
        const char* name;
        std::string body;
        std::size_t broadcasts;
    } cases[] = {
        {"dry run",
         R"({"trackIds":[)" + std::to_string(id) + R"(],"edit":{"title":"Dry"},"dryRun":true})", 0},
        {"only errors", R"({"trackIds":[999],"edit":{"title":"X"}})", 0},
        {"one changed among errors",
         R"({"trackIds":[999,)" + std::to_string(id) + R"(,998],"edit":{"title":"Uno"}})", 1},
        {"unchanged", R"({"trackIds":[)" + std::to_string(id) + R"(],"edit":{"title":"Uno"}})", 0},
    };
    for (const auto& c : cases) {
        heard.clear();
        const auto reply = edit_tags(state, post(c.body));
        EXPECT_EQ(reply.status, 200u) << c.name << ": " << reply.body;
        // A count of 0 builds an empty vector and 1 a single message, so this checks the number of
        // broadcasts and their text together.
        EXPECT_EQ(heard, std::vector<std::string>(c.broadcasts, changed)) << c.name;
    }
    EXPECT_EQ(metaflac("--export-tags-to=-", music.music / "A/1.flac"), "TITLE=Uno\n");

    heard.clear();
    // A track that does not exist is an error of its own entry, with an empty title and no
    // changes, not of the whole request.
    const auto reply = edit_tags(state, post(R"({"trackIds":[999],"edit":{"year":1}})"));
    EXPECT_EQ(reply.body,
              R"({"dryRun":false,"results":[{"trackId":999,"title":"","status":"error",)"
              R"("message":"track not found","changes":[]}]})");
}

TEST_F(TagHandlers, BetweenOneAndFiveThousandTracks) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const auto before = formats::testing::read_file(music.music / "A/1.flac");
    // The two counts just outside the limits. Both are refused before the catalogue is asked, so
    // the file keeps its bytes.
    for (std::size_t count : {std::size_t{0}, std::size_t{5001}}) {
        const auto reply = edit_tags(
            state, post(R"({"trackIds":[)" + ids(id, count) + R"(],"edit":{"title":"X"}})"));
        EXPECT_EQ(reply.status, 400u) << count;
        EXPECT_EQ(reply.body, R"({"error":"give between 1 and 5000 track ids"})") << count;
    }
    EXPECT_EQ(formats::testing::read_file(music.music / "A/1.flac"), before);
    // The largest list allowed starts at the one track made here and runs on past it; ids without
    // a track do not fail the request. As a dry run it may not broadcast either.
    const auto most = edit_tags(state, post(R"({"trackIds":[)" + ids(id, 5000) +
                                            R"(],"edit":{"title":"X"},"dryRun":true})"));
    EXPECT_EQ(most.status, 200u);
    EXPECT_EQ(heard.size(), 0u);
}

TEST_F(TagHandlers, CoverActionFromTheRequest) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    const auto picture = music.catalogue.folder.path() / "c.png";
    formats::testing::make_image(picture, 12, 10);
    const auto base64 = text::base64_encode(formats::testing::read_file(picture));
    // The edit itself is empty, so the cover fields alone decide what happens. `cover` begins with
    // a comma because it is spliced in after `"edit":{}`.
    const auto with = [&](const std::string& cover) {
        return edit_tags(
            state, post(R"({"trackIds":[)" + std::to_string(id) + R"(],"edit":{})" + cover + "}"));
    };
    // A picture wins over removeCover; an empty picture text with removeCover removes.
    auto set = with(R"(,"coverBase64":")" + base64 + R"(","removeCover":true)");
    EXPECT_NE(set.body.find("\"field\":\"cover\",\"old\":null,\"new\":\"12\u00d710 PNG"),
              std::string::npos)
        << set.body;
    // Needs the picture set by the call before: its 12×10 size is now the old value.
    auto removed = with(R"(,"coverBase64":"","removeCover":true)");
    EXPECT_NE(removed.body.find("\"field\":\"cover\",\"old\":\"12\u00d710 PNG"), std::string::npos)
        << removed.body;
    EXPECT_EQ(metaflac("--list --block-type=PICTURE", music.music / "A/1.flac"), "");
}

TEST_F(TagHandlers, UndoAnswersTheTrackOrAConflict) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    // Holding the handler as a pointer lets one loop check both undo routes, which share their
    // path through the code and differ in the operation.
    struct Refusal {
        http::Reply (*handler)(const AppState&, const http::Request&);
        std::string id;
        const char* body;
    };
    const Refusal refusals[] = {
        {undo_tag_edit, std::to_string(id), R"({"error":"there is no earlier tag edit to undo"})"},
        {undo_id3_repair, std::to_string(id), R"({"error":"there is no ID3 repair to undo"})"},
        {undo_tag_edit, "999", R"({"error":"track not found"})"},
        {undo_id3_repair, "999", R"({"error":"track not found"})"},
    };
    // An unknown track gives 409 and not 404: reading it beforehand succeeds with no track, and
    // the refusal then comes from the undo operation, whose every error is answered as a conflict.
    for (const auto& r : refusals) {
        const auto reply = r.handler(state, on_track(r.id));
        EXPECT_EQ(reply.status, 409u) << r.body;
        EXPECT_EQ(reply.body, r.body);
    }
    // An id that is not a number is refused while the path is read, before the catalogue or a file
    // is touched.
    EXPECT_EQ(undo_tag_edit(state, on_track("x")).status, 400u);
    EXPECT_TRUE(heard.empty());

    edit_tags(state,
              post(R"({"trackIds":[)" + std::to_string(id) + R"(],"edit":{"title":"Uno"}})"));
    // The edit that gives the undo something to take back has broadcast too; clearing leaves only
    // the undo's own message to count.
    heard.clear();
    const auto undone = undo_tag_edit(state, on_track(std::to_string(id)));
    EXPECT_EQ(undone.status, 200u);
    // The title "One" shows that the answer was read after the undo: the track read before it
    // still had "Uno".
    EXPECT_TRUE(undone.body.starts_with(R"({"id":)" + std::to_string(id) + R"(,"title":"One",)"))
        << undone.body;
    EXPECT_EQ(heard, std::vector<std::string>{R"({"type":"library.changed"})"});
}

TEST_F(TagHandlers, Id3RepairWithAnEmptyBodyRepairsEveryAffectedTrack) {
    write_flac(music.music / "A/1.flac", {{"TITLE", "One"}});
    // The ID3 tag goes in front of the FLAC data, and the scan comes after that, so the catalogue
    // reads the file in its affected state.
    formats::testing::write_file(
        music.music / "A/1.flac",
        tagwriter::testing::cat(tagwriter::testing::id3_tag(20),
                                formats::testing::read_file(music.music / "A/1.flac")));
    music.scan();
    const auto id = music.track_id("A/1.flac");
    const auto reply = repair_id3(state, post("{}"));
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body,
              R"({"dryRun":false,"results":[{"trackId":)" + std::to_string(id) +
                  R"(,"title":"A/1.flac","status":"changed","message":null,"changes":[]}]})");
    EXPECT_EQ(heard.size(), 1u);
    EXPECT_EQ(undo_id3_repair(state, on_track(std::to_string(id))).status, 200u);
    // `heard` is not cleared in between, so the repair's message and the undo's add up to two.
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(TagHandlers, AFailedRescanStillAnswersWhatWasWritten) {
    const auto id = track("A/1.flac", {{"TITLE", "One"}});
    // Makes any update of a track's title fail, so the edit writes the file but the rescan that
    // follows cannot store the new title.
    music.catalogue.write.exec(
        "CREATE TRIGGER refuse BEFORE UPDATE OF title ON tracks BEGIN"
        " SELECT RAISE(ABORT, 'refused'); END");
    const auto reply = edit_tags(
        state, post(R"({"trackIds":[)" + std::to_string(id) + R"(],"edit":{"title":"Uno"}})"));
    EXPECT_EQ(reply.status, 200u);
    EXPECT_NE(reply.body.find(R"("status":"changed")"), std::string::npos) << reply.body;
    EXPECT_EQ(heard.size(), 1u);
    // The backup of the edit is kept although the rescan failed.
    EXPECT_EQ(query_integer(music.library(), "SELECT count(*) FROM tag_backups"), 1);
}

}  // namespace
}  // namespace quillet::api
