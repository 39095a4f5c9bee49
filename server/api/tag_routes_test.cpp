// The tag routes as the real quillet-server serves them, over HTTP on 127.0.0.1, with the files
// and the catalogue checked by the reference tools.
#include <csignal>

#include <gtest/gtest.h>

#include "core/text/base64.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/write_fixture.hpp"

namespace quillet::api {
namespace {

namespace fs = std::filesystem;
using formats::testing::quote;
using formats::testing::read_file;
using formats::testing::run;
using tagwriter::testing::metaflac;

// Sends the JSON content type with an empty body too, as the undo requests do.
testing::HttpResponse post(std::uint16_t port, std::string target, std::string body) {
    return testing::http(port, {.method = "POST",
                                .target = std::move(target),
                                .headers = {{"Content-Type", "application/json"}},
                                .body = std::move(body)});
}

// Each test gets its own server process over two files: `A/1.flac` is plain, `B/2.flac` begins
// with an ID3 tag. Both are complete before the server starts, because its first scan fills the
// catalogue the tests look ids up in.
class TagRoutes : public ::testing::Test {
  protected:
    void SetUp() override {
        scanner::testing::write_flac(music.path() / "A/1.flac", {{"TITLE", "One"}}, 1);
        scanner::testing::write_flac(music.path() / "B/2.flac", {{"TITLE", "Two"}}, 2);
        // Kept as a member so that the repair test can compare the file after the undo with these
        // exact bytes.
        tagged = tagwriter::testing::cat(tagwriter::testing::id3_tag(40),
                                         read_file(music.path() / "B/2.flac"));
        formats::testing::write_file(music.path() / "B/2.flac", tagged);
        server.emplace(testing::ServerOptions{.music = {music.path()}});
        // Both waits are assertions: without a listening server there is no port to use, and
        // before the scan has finished `id_of` may find no row.
        ASSERT_TRUE(server->wait_listening()) << server->errors();
        ASSERT_TRUE(server->wait_for_log("scan finished")) << server->log();
        port = server->port();
    }
    void TearDown() override {
        // Waits for the process to end here, before the fixture's members, the music folder among
        // them, are destroyed.
        server->signal(SIGTERM);
        server->wait_exit();
    }

    // Straight from the server's catalogue file.
    std::string sql(const std::string& statement) {
        // Runs as a process of its own beside the server, so it sees only what the server has
        // committed. The output is text: columns are parted by `|` and each row ends in a newline,
        // which the expected values include. Statements that write work as well.
        return run("sqlite3 " + quote((server->data_dir() / "library.db").string()) + " " +
                   quote(statement));
    }
    // The path has to be in the catalogue, since without a row the output is empty and has no last
    // character to drop. It is put into the SQL as it stands, so it must not contain a single
    // quote.
    std::string id_of(const std::string& rel_path) {
        auto id = sql("SELECT id FROM tracks WHERE rel_path = '" + rel_path + "'");
        id.pop_back();
        return id;
    }

    testing::ScratchFolder music;
    formats::testing::Bytes tagged;
    std::optional<testing::ServerProcess> server;
    std::uint16_t port = 0;
};

TEST_F(TagRoutes, EditAndUndoOverHttp) {
    const auto id = id_of("A/1.flac");
    const auto edited =
        post(port, "/api/tags/edit", R"({"trackIds":[)" + id + R"(],"edit":{"title":"Uno"}})");
    EXPECT_EQ(edited.status, 200u);
    EXPECT_EQ(edited.header("Content-Type"), "application/json");
    // The result names the track by its title from before the edit, "One", while the change lists
    // both values.
    EXPECT_EQ(edited.body, R"({"dryRun":false,"results":[{"trackId":)" + id +
                               R"(,"title":"One","status":"changed","message":null,"changes":[)"
                               R"({"field":"title","old":"One","new":"Uno"}]}]})");
    EXPECT_EQ(metaflac("--export-tags-to=-", music.path() / "A/1.flac"), "TITLE=Uno\n");
    // No wait is needed: the rescan has been stored by the time the edit is answered.
    EXPECT_EQ(sql("SELECT title FROM tracks WHERE id = " + id), "Uno\n");

    const auto undone = post(port, "/api/tracks/" + id + "/tags/undo", "");
    EXPECT_EQ(undone.status, 200u);
    EXPECT_TRUE(undone.body.starts_with(R"({"id":)" + id + R"(,"title":"One",)")) << undone.body;
    EXPECT_EQ(sql("SELECT title FROM tracks WHERE id = " + id), "One\n");

    // Only one edit was made and the first undo used it up.
    const auto again = post(port, "/api/tracks/" + id + "/tags/undo", "");
    EXPECT_EQ(again.status, 409u);
    EXPECT_EQ(again.body, R"({"error":"there is no earlier tag edit to undo"})");
    EXPECT_EQ(post(port, "/api/tracks/424242/tags/undo", "").body,
              R"({"error":"track not found"})");
    const auto not_a_number = post(port, "/api/tracks/abc/tags/undo", "");
    EXPECT_EQ(not_a_number.status, 400u);
    // A bad path id is answered in plain text, unlike the JSON errors above.
    EXPECT_EQ(not_a_number.body, "Invalid URL: Cannot parse `abc` to a `i64`");
}

TEST_F(TagRoutes, AFailedRescanAnswersTheWrittenFilesAndIsLogged) {
    const auto id = id_of("A/1.flac");
    // Added while the server runs; its next update of a title fails with the text "refused", which
    // is then looked for in the log.
    sql("CREATE TRIGGER refuse BEFORE UPDATE OF title ON tracks BEGIN"
        " SELECT RAISE(ABORT, 'refused'); END");
    const auto edited =
        post(port, "/api/tags/edit", R"({"trackIds":[)" + id + R"(],"edit":{"title":"Uno"}})");
    EXPECT_EQ(edited.status, 200u);
    EXPECT_NE(edited.body.find(R"("status":"changed")"), std::string::npos) << edited.body;
    EXPECT_EQ(metaflac("--export-tags-to=-", music.path() / "A/1.flac"), "TITLE=Uno\n");
    EXPECT_TRUE(server->wait_for_log("the rescan after rewriting its files failed: refused"))
        << server->log();
    // The row stays marked, so the next scan reads the file.
    EXPECT_EQ(sql("SELECT title, mtime FROM tracks WHERE id = " + id), "One|-1\n");
}

// FLAC players read at most 100,000 comments: an edit of more values is refused, dry run or not,
// and the file stays as it was, playable.
TEST_F(TagRoutes, AnEditOfMoreValuesThanPlayersReadIsRefused) {
    const auto id = id_of("A/1.flac");
    const auto before = read_file(music.path() / "A/1.flac");
    std::string artists;
    // Counts from 0 to 100000 inclusive, so 100001 artists. With the title the file already has,
    // that makes the 100002 comments named in the message.
    for (int i = 0; i <= 100000; ++i)
        artists += (i > 0 ? ",\"A" : "\"A") + std::to_string(i) + '"';
    for (const char* dry : {"true", "false"}) {
        const auto refused = post(port, "/api/tags/edit",
                                  R"({"trackIds":[)" + id + R"(],"edit":{"artists":[)" + artists +
                                      R"(]},"dryRun":)" + dry + "}");
        // The refusal belongs to the one track, so the request as a whole still succeeds.
        EXPECT_EQ(refused.status, 200u);
        // The raw strings need the delimiter `x` because the message contains `)"`, which would
        // end a plain one. The changes are listed even though none was made.
        EXPECT_NE(refused.body.find(
                      R"x("status":"error","message":"the tags have too many values for a FLAC )x"
                      R"x(file (100002 comments; players read at most 100000)",)x"
                      R"x("changes":[{"field":"artists")x"),
                  std::string::npos)
            << dry << ": " << refused.body.substr(0, 300);
    }
    // Compared inside `EXPECT_TRUE`, so a difference does not print the contents of both files.
    EXPECT_TRUE(read_file(music.path() / "A/1.flac") == before);
    EXPECT_TRUE(tagwriter::testing::decodes(music.path() / "A/1.flac"));
    // A refused edit leaves no backup, so there is nothing for an undo to find.
    EXPECT_EQ(sql("SELECT count(*) FROM tag_backups"), "0\n");
}

TEST_F(TagRoutes, RefusedRequestsTouchNoFile) {
    const auto before = read_file(music.path() / "A/1.flac");
    std::string many;
    // One id more than the 5000 allowed; the empty string in the loop below stands for a list
    // without ids.
    for (int i = 1; i <= 5001; ++i)
        many += (i > 1 ? "," : "") + std::to_string(i);
    for (const std::string& list : {std::string(), many}) {
        const auto refused =
            post(port, "/api/tags/edit", R"({"trackIds":[)" + list + R"(],"edit":{"title":"X"}})");
        EXPECT_EQ(refused.status, 400u);
        EXPECT_EQ(refused.body, R"({"error":"give between 1 and 5000 track ids"})");
    }
    // The body breaks off after the comma, so it fails as JSON before the number of ids is looked
    // at.
    const auto malformed = post(port, "/api/tags/edit", R"({"trackIds":[1],)");
    EXPECT_EQ(malformed.status, 400u);
    EXPECT_TRUE(malformed.body.starts_with("Failed to parse the request body as JSON"))
        << malformed.body;
    const auto wrong_method = testing::http_get(port, "/api/tags/edit");
    EXPECT_EQ(wrong_method.status, 405u);
    EXPECT_EQ(read_file(music.path() / "A/1.flac"), before);
}

TEST_F(TagRoutes, ACoverLargerThanTheUsualBodyLimit) {
    const auto id = id_of("A/1.flac");
    const auto picture = music.path() / "big.png";
    // Random brightness in each pixel hardly compresses, which makes the PNG large enough for this
    // test.
    run("ffmpeg -v error -f lavfi -i \"nullsrc=s=1400x1400,geq=random(1)*255:128:128\" "
        "-frames:v 1 " +
        quote(picture.string()));
    const auto base64 = text::base64_encode(read_file(picture));
    // Guards the premise: with a smaller picture the request would succeed without showing that
    // this route takes larger bodies.
    ASSERT_GT(base64.size(), 2u * 1024 * 1024);
    const auto set =
        post(port, "/api/tags/edit",
             R"({"trackIds":[)" + id + R"(],"edit":{},"coverBase64":")" + base64 + R"("})");
    EXPECT_EQ(set.status, 200u);
    EXPECT_NE(set.body.find(R"("status":"changed")"), std::string::npos) << set.body.substr(0, 300);
    // The picture's width is read from the file itself, so the whole image went through the
    // request and into the FLAC.
    EXPECT_NE(
        metaflac("--list --block-type=PICTURE", music.path() / "A/1.flac").find("  width: 1400\n"),
        std::string::npos);
    EXPECT_TRUE(tagwriter::testing::decodes(music.path() / "A/1.flac"));
}

TEST_F(TagRoutes, Id3RepairAndItsUndo) {
    const auto id = id_of("B/2.flac");
    const auto repaired = post(port, "/api/admin/id3-repair", "{}");
    EXPECT_EQ(repaired.status, 200u);
    // The title given here is the file's path within the music folder.
    EXPECT_EQ(repaired.body, R"({"dryRun":false,"results":[{"trackId":)" + id +
                                 R"(,"title":"B/2.flac","status":"changed","message":null,)"
                                 R"("changes":[]}]})");
    EXPECT_EQ(sql("SELECT count(*) FROM id3_backups"), "1\n");
    // Both commands print one hash and a newline, so the outputs compare directly: the stored hash
    // is that of the repaired file now on disk.
    EXPECT_EQ(run("b3sum --no-names " + quote((music.path() / "B/2.flac").string())),
              sql("SELECT written_hash FROM id3_backups"));

    const auto undone = post(port, "/api/tracks/" + id + "/id3/undo", "");
    EXPECT_EQ(undone.status, 200u);
    // The undo has to bring back the file byte for byte, with its ID3 tag, so the bytes from
    // before the server started are written out for `cmp`.
    formats::testing::write_file(music.path() / "expected.bin", tagged);
    run("cmp " + quote((music.path() / "B/2.flac").string()) + " " +
        quote((music.path() / "expected.bin").string()));
    const auto again = post(port, "/api/tracks/" + id + "/id3/undo", "");
    EXPECT_EQ(again.status, 409u);
    EXPECT_EQ(again.body, R"({"error":"there is no ID3 repair to undo"})");
}

}  // namespace
}  // namespace quillet::api
