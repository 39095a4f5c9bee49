// quillet-server as a process whose tag edits and undos are killed at the exact step (strace
// injects SIGKILL at the system call), meet a full disk (a small tmpfs the test mounts for
// itself), or find the catalogue refusing an undo's bookkeeping, and then go on or are restarted
// on the same data folder: every undo that answers success has taken back exactly one edit, down
// to the original file, and its answer shows the track as the file now reads; every other answer
// changed nothing.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "server/api/server_process_fixture.hpp"
#include "server/catalogue/mount_fixture.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/write_fixture.hpp"

namespace quillet::host {
namespace {

namespace fs = std::filesystem;
using api::testing::post_json;
using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;
using formats::testing::Bytes;
using formats::testing::quote;
using formats::testing::read_file;
using formats::testing::run;

std::string retitle(const std::string& title) {
    return R"({"trackIds":[1],"edit":{"title":")" + title + R"("}})";
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool strace_works() {
    return std::system("strace -f -qq -o /dev/null true 2>/dev/null") == 0;
}

// Attaches strace to the server's threads (and to those it starts later), set to kill the server
// at the first of the system calls `calls` (that touches `path`, when given), in whichever thread.
// Returns once strace is tracing; strace ends with the server.
void kill_at(const ServerProcess& server, const std::string& calls, const fs::path& path,
             const fs::path& messages) {
    fs::remove(messages);
    const std::string only = path.empty() ? "" : " -P " + quote(path.string());
    ASSERT_EQ(std::system(("strace -f -o /dev/null" + only + " -e trace=" + calls +
                           " -e inject=" + calls + ":signal=SIGKILL:when=1 -p " +
                           std::to_string(server.pid()) + " 2>" + quote(messages.string()) + " &")
                              .c_str()),
              0);
    // strace reports the attachment once it holds every thread.
    for (int tries = 0; tries < 3000; ++tries) {
        if (text_of(messages).find(" attached") != std::string::npos) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "strace did not attach: " << text_of(messages);
}

// One track "A/1.flac" titled "One", its data folder kept across restarts of the server, and the
// file's bytes after each edit that reached it.
class TagUndo : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(data);
        scanner::testing::write_flac(file, {{"TITLE", "One"}});
        states.push_back(read_file(file));
    }

    std::unique_ptr<ServerProcess> start() {
        auto server = std::make_unique<ServerProcess>(
            ServerOptions{.music = {music.path()}, .data_dir = data});
        EXPECT_TRUE(server->wait_listening()) << server->log() << server->errors();
        EXPECT_TRUE(server->wait_for_log("scan finished")) << server->log();
        return server;
    }

    void edit(const ServerProcess& server, const std::string& title) {
        const auto edited = post_json(server, "/api/tags/edit", retitle(title));
        ASSERT_NE(edited.body.find(R"("status":"changed")"), std::string::npos) << edited.body;
        states.push_back(read_file(file));
    }

    // Undo after undo down to the original bytes, each answer showing the title it restored, and
    // then none left.
    void undo_to_the_original(const ServerProcess& server, const std::string& at) {
        // The killed server's copy is cleaned up once it is old enough to be surely abandoned.
        tagwriter::testing::age_temp_files(file.parent_path());
        while (states.size() > 1) {
            states.pop_back();
            const auto undone = post_json(server, "/api/tracks/1/tags/undo");
            ASSERT_EQ(undone.status, 200u) << at << ": " << undone.body;
            EXPECT_TRUE(read_file(file) == states.back()) << at << ": " << states.size();
            const auto title = tagwriter::testing::metaflac("--show-tag=TITLE", file);
            EXPECT_NE(undone.body.find(R"("title":")" + title.substr(6, title.size() - 7) + '"'),
                      std::string::npos)
                << at << ": " << undone.body;
            EXPECT_TRUE(tagwriter::testing::decodes(file)) << at;
        }
        EXPECT_EQ(post_json(server, "/api/tracks/1/tags/undo").body,
                  R"({"error":"there is no earlier tag edit to undo"})")
            << at;
        EXPECT_EQ(tagwriter::testing::temp_files(file.parent_path()), std::vector<std::string>{})
            << at;
    }

    std::string sql(const std::string& statement) {
        return run("sqlite3 " + quote((data / "library.db").string()) + " " + quote(statement));
    }

    ScratchFolder music;
    ScratchFolder scratch;
    fs::path data = scratch.path() / "data";
    fs::path file = music.path() / "A" / "1.flac";
    std::vector<Bytes> states;
};

// Edits B1 and B2, then a third request killed in a system call: the rename of an edit (which
// never reaches the file) or of an undo, or the undo's sync of the folder right after its rename
// (which did reach it). Restarted, the server's undos take back one edit each.
TEST_F(TagUndo, RequestsKilledAtTheirRenameThenUndoneToTheOriginal) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const std::string renames = "rename,renameat,renameat2";
    const struct {
        const char* name;
        std::string request;  // of the killed one; none for an undo
        std::string calls;
        bool on_folder;  // only the calls on the music file's folder; otherwise any
        bool reached;
    } cases[] = {
        // Nothing else renames files in this library (it has no covers).
        {"edit killed at its rename", retitle("B3"), renames, false, false},
        {"undo killed at its rename", "", renames, false, false},
        {"undo killed after its rename", "", "fsync", true, true},
    };
    for (const auto& c : cases) {
        {
            const auto server = start();
            edit(*server, "B1");
            edit(*server, "B2");
            kill_at(*server, c.calls, c.on_folder ? file.parent_path() : fs::path(),
                    scratch.path() / "strace.txt");
            const auto target = c.request.empty() ? "/api/tracks/1/tags/undo" : "/api/tags/edit";
            EXPECT_ANY_THROW(post_json(*server, target, c.request)) << c.name << ": answered";
            EXPECT_EQ(server->wait_exit(), 128 + SIGKILL) << c.name;
        }
        // An undo that reached the file has taken B2 back; nothing else did anything.
        if (c.reached) states.pop_back();
        EXPECT_TRUE(read_file(file) == states.back()) << c.name;
        EXPECT_TRUE(tagwriter::testing::decodes(file)) << c.name;

        const auto restarted = start();
        undo_to_the_original(*restarted, c.name);
        restarted->signal(SIGTERM);
        EXPECT_EQ(restarted->wait_exit(), 0) << c.name;
        // The next case starts from the original file and an empty catalogue.
        states.resize(1);
        fs::remove_all(data);
        fs::create_directories(data);
    }
}

// The catalogue takes the undo's start but refuses to delete its row and to start the rescan (as
// on a disk that fills up during the undo): the undo has happened, and its answer shows the title
// the file now has. Its row, marked on the disk, is known as spent after a restart, and the next
// undo takes back the edit before it.
TEST_F(TagUndo, AnUndoTheCatalogueCannotFollowAnswersTheFileAndTheNextTakesBackTheEditBefore) {
    {
        const auto server = start();
        edit(*server, "B1");
        edit(*server, "B2");
        sql("CREATE TRIGGER keep BEFORE DELETE ON tag_backups BEGIN"
            " SELECT RAISE(ABORT, 'kept'); END;"
            "CREATE TRIGGER stale BEFORE UPDATE ON sources BEGIN"
            " SELECT RAISE(ABORT, 'stale'); END;");
        const auto undone = post_json(*server, "/api/tracks/1/tags/undo");
        EXPECT_EQ(undone.status, 200u) << undone.body;
        EXPECT_TRUE(undone.body.starts_with(R"({"id":1,"title":"B1",)")) << undone.body;
        states.pop_back();
        EXPECT_TRUE(read_file(file) == states.back());
        EXPECT_TRUE(server->wait_for_log("cannot delete a used undo backup yet")) << server->log();
        EXPECT_TRUE(server->wait_for_log("the rescan after rewriting its files failed: stale"))
            << server->log();
        EXPECT_EQ(sql("SELECT title FROM tracks; SELECT id, undo_begun FROM tag_backups"),
                  "B2\n1|0\n2|1\n");
        server->signal(SIGTERM);
        EXPECT_EQ(server->wait_exit(), 0);
    }
    sql("DROP TRIGGER keep; DROP TRIGGER stale;");
    const auto restarted = start();
    undo_to_the_original(*restarted, "after the restart");
    EXPECT_TRUE(restarted->wait_for_log("removing backup 2, taken back by an undo"))
        << restarted->log();
    restarted->signal(SIGTERM);
    EXPECT_EQ(restarted->wait_exit(), 0);
}

// The data disk is full when an undo comes: it cannot record its start on its row, so it answers
// the catalogue's error and changes nothing. Once there is room, each undo takes back one edit.
TEST_F(TagUndo, AnUndoOnAFullDataDiskChangesNothing) {
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    mounts.tmpfs(data, 16 << 20);
    const auto server = start();
    edit(*server, "B1");
    edit(*server, "B2");
    const auto filler = catalogue::testing::fill_file_system(data);
    ASSERT_EQ(post_json(*server, "/api/playlists", R"({"name":"x"})").status, 500u)
        << "the catalogue still has room";

    const auto refused = post_json(*server, "/api/tracks/1/tags/undo");
    EXPECT_EQ(refused.status, 409u);
    EXPECT_EQ(refused.body, R"({"error":"database or disk is full"})");
    EXPECT_TRUE(read_file(file) == states.back());
    EXPECT_TRUE(server->wait_for_log(
        "tag undo refused track=1: cannot record its start: database or disk is full"))
        << server->log();

    fs::remove(filler);
    undo_to_the_original(*server, "with room again");
    server->signal(SIGTERM);
    EXPECT_EQ(server->wait_exit(), 0);
}

// The music disk has no room for the new copy of a file: the edit and the undo fail, change
// nothing, and say so in the log.
TEST(ServerFullDisk, AFullMusicDiskFailsEditsAndUndosWithALogLine) {
    ScratchFolder root;
    catalogue::testing::PrivateMounts mounts;
    if (!mounts.available()) GTEST_SKIP() << mounts.why_not();
    const auto music = root.path() / "music";
    fs::create_directories(music);
    mounts.tmpfs(music, 4 << 20);
    const auto file = music / "1.flac";
    scanner::testing::write_flac(file, {{"TITLE", "One"}});

    ServerProcess server(ServerOptions{.music = {music}});
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
    ASSERT_TRUE(server.wait_listening());
    ASSERT_NE(post_json(server, "/api/tags/edit", retitle("B1")).body.find(R"("status":"changed")"),
              std::string::npos);
    const auto filler = catalogue::testing::fill_file_system(music);
    const auto before = read_file(file);

    const auto edited = post_json(server, "/api/tags/edit", retitle("B2"));
    EXPECT_NE(edited.body.find(R"("status":"error","message":"No space left on device")"),
              std::string::npos)
        << edited.body;
    const auto undone = post_json(server, "/api/tracks/1/tags/undo");
    EXPECT_EQ(undone.status, 409u);
    EXPECT_EQ(undone.body, R"({"error":"No space left on device"})");
    EXPECT_EQ(read_file(file), before);
    const std::string path = "path=" + file.string() + " error=No space left on device";
    EXPECT_TRUE(server.wait_for_log("error tagwriter: tag write failed track=1 " + path))
        << server.log();
    EXPECT_TRUE(server.wait_for_log("error tagwriter: tag undo failed track=1 " + path))
        << server.log();

    fs::remove(filler);
    EXPECT_EQ(post_json(server, "/api/tracks/1/tags/undo").status, 200u);
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
