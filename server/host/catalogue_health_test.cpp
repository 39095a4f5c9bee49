// quillet-server as a process whose catalogue is not what it was: deleted while its backups are
// there, restored from a backup after a crash, damaged, or already in use by another server.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/catalogue/catalogue_fixture.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::host {
namespace {

namespace fs = std::filesystem;
using api::testing::post_json;
using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;

// The field of the error lines that gives the README's steps to put a backup back (as a regular
// expression its dots match themselves too).
const std::string kRestoreField =
    "restore=\"stop the server; remove library.db-wal and library.db-shm; copy the backup over "
    "library.db\"";

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Every file below `folder`, relative to it, sorted, with the name of the one folder of the
// earlier catalogue's backups written "EARLIER", and of the backups from before a damage
// "BEFORE".
std::vector<std::string> backups_below(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string name =
            std::regex_replace(fs::relative(entry.path(), folder).string(),
                               std::regex("earlier-catalogue-[0-9-]+"), "EARLIER");
        names.push_back(std::regex_replace(name, std::regex("before-damage-[0-9-]+"), "BEFORE"));
    }
    std::ranges::sort(names);
    return names;
}

// Waits until the server's log holds `text` `n` times; true when it holds it exactly that often.
bool wait_for_count(ServerProcess& server, std::string_view text, std::size_t n) {
    return server.wait_for_log_count(text, n) && server.log_count(text) == n;
}

void stop(ServerProcess& server) {
    server.signal(SIGTERM);
    ASSERT_EQ(server.wait_exit(), 0) << server.log();
}

// The server runs `stamps` as nights at once, and stops once they are backed up.
void nights(const fs::path& data, const std::string& stamps, std::size_t count_of) {
    ServerProcess server(
        ServerOptions{.env = {{"QUILLET_TEST_NIGHTLY_STAMPS", stamps}}, .data_dir = data});
    ASSERT_TRUE(server.wait_listening()) << server.errors();
    for (int i = 0; i < 600 && count(server.log(), "database backed up") < count_of; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(count(server.log(), "database backed up"), count_of) << server.log();
    stop(server);
}

TEST(MissingCatalogue, StartsANewOneSaysSoAndKeepsTheOldBackupsForever) {
    ScratchFolder data;
    {
        ServerProcess first(ServerOptions{.data_dir = data.path()});
        ASSERT_TRUE(first.wait_listening()) << first.errors();
        ASSERT_EQ(post_json(first, "/api/playlists", R"({"name":"Road trip"})").status, 201u);
        stop(first);
    }
    nights(data.path(), "20240101,20240102", 2);
    fs::remove(data.path() / "library.db");

    // A month of nights with the new catalogue: the pruning keeps seven of its own backups and
    // never touches the earlier ones.
    ServerProcess server(ServerOptions{
        .env = {{"QUILLET_TEST_NIGHTLY_STAMPS",
                 "20240103,20240104,20240105,20240106,20240107,20240108,20240109,20240110"}},
        .data_dir = data.path()});
    ASSERT_TRUE(server.wait_listening()) << server.errors();
    const std::string log = server.log();
    const std::regex line(
        "error quillet_server: the catalogue is missing or empty but backups exist; starting "
        "with a new empty catalogue \\(playlists, favourites and undo history are in the "
        "backups\\) newest_backup=(.*)/backups/(earlier-catalogue-[0-9-]+)/library-20240102\\.db "
        "kept_in=.*/backups/earlier-catalogue-[0-9-]+ " +
        kRestoreField + "\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(log, found, line)) << log;
    EXPECT_EQ(count(log, "the catalogue is missing"), 1u);
    for (int i = 0; i < 600 && count(server.log(), "database backed up") < 8; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop(server);
    EXPECT_EQ(
        backups_below(data.path() / "backups"),
        (std::vector<std::string>{
            "EARLIER/library-20240101.db", "EARLIER/library-20240102.db", "library-20240104.db",
            "library-20240105.db", "library-20240106.db", "library-20240107.db",
            "library-20240108.db", "library-20240109.db", "library-20240110.db"}));

    // Restored by the steps the line gives, the playlist is back; the new catalogue's start is
    // not reported again.
    fs::copy_file(data.path() / "backups" / found[2].str() / "library-20240102.db",
                  data.path() / "library.db", fs::copy_options::overwrite_existing);
    ServerProcess restored(ServerOptions{.data_dir = data.path()});
    ASSERT_TRUE(restored.wait_listening()) << restored.errors();
    EXPECT_NE(api::testing::http_get(restored.port(), "/api/playlists").body.find("Road trip"),
              std::string::npos);
    EXPECT_EQ(count(restored.log(), "the catalogue is missing"), 0u);
    stop(restored);
}

// A backup copied over the catalogue of a server killed with its write-ahead log still there:
// with the log and its index removed first, as the README says, the backup is what comes back.
TEST(MissingCatalogue, TheRestoreStepsAfterACrash) {
    ScratchFolder data;
    {
        ServerProcess first(ServerOptions{.data_dir = data.path()});
        ASSERT_TRUE(first.wait_listening()) << first.errors();
        ASSERT_EQ(post_json(first, "/api/playlists", R"({"name":"Backed up"})").status, 201u);
        stop(first);
    }
    nights(data.path(), "20240101", 1);
    {
        ServerProcess crashed(ServerOptions{.data_dir = data.path()});
        ASSERT_TRUE(crashed.wait_listening()) << crashed.errors();
        ASSERT_EQ(post_json(crashed, "/api/playlists", R"({"name":"Lost"})").status, 201u);
        crashed.signal(SIGKILL);
        crashed.wait_exit();
    }
    ASSERT_TRUE(fs::exists(data.path() / "library.db-wal"));

    fs::remove(data.path() / "library.db-wal");
    fs::remove(data.path() / "library.db-shm");
    fs::copy_file(data.path() / "backups" / "library-20240101.db", data.path() / "library.db",
                  fs::copy_options::overwrite_existing);
    ServerProcess restored(ServerOptions{.data_dir = data.path()});
    ASSERT_TRUE(restored.wait_listening()) << restored.errors();
    const auto playlists = api::testing::http_get(restored.port(), "/api/playlists");
    EXPECT_NE(playlists.body.find("Backed up"), std::string::npos) << playlists.body;
    EXPECT_EQ(playlists.body.find("Lost"), std::string::npos) << playlists.body;
    EXPECT_EQ(api::testing::http_get(restored.port(), "/api/info").status, 200u);
    EXPECT_EQ(api::testing::http_get(restored.port(), "/api/zones").status, 200u);
    stop(restored);
    EXPECT_EQ(restored.log().find(" error "), std::string::npos) << restored.log();
}

TEST(DataFolderLock, ASecondServerOnTheSameFolderStopsWith101) {
    ScratchFolder data;
    ServerProcess first(ServerOptions{.data_dir = data.path()});
    ASSERT_TRUE(first.wait_listening()) << first.errors();
    {
        ServerProcess second(ServerOptions{.data_dir = data.path()});
        EXPECT_EQ(second.wait_exit(), 101);
        EXPECT_EQ(second.errors(), "another quillet-server is already running on the data folder " +
                                       data.path().string() + "; stop it first\n");
        EXPECT_EQ(second.log().find("quillet-server listening"), std::string::npos);
    }
    EXPECT_EQ(api::testing::http_get(first.port(), "/api/info").status, 200u);
    stop(first);
    // Gone with the first server, however it ended.
    ServerProcess next(ServerOptions{.data_dir = data.path()});
    ASSERT_TRUE(next.wait_listening()) << next.errors();
    next.signal(SIGKILL);
    next.wait_exit();
    ServerProcess after_kill(ServerOptions{.data_dir = data.path()});
    ASSERT_TRUE(after_kill.wait_listening()) << after_kill.errors();
    stop(after_kill);
}

// A page of zeros in the catalogue: reported once, after the server listens, with the way back
// and the backups from before the damage moved out of the pruning; an undo that could not be
// answered with its track is refused before the file is touched.
TEST(DamagedCatalogue, IsReportedOnceAfterStartUpAndRefusesUndo) {
    ScratchFolder music;
    ScratchFolder data;
    const auto file = music.path() / "A" / "1.flac";
    scanner::testing::write_flac(file, {{"TITLE", "One"}, {"ALBUM", "Album"}});
    {
        ServerProcess first(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
        ASSERT_TRUE(first.wait_for_log("scan finished")) << first.log();
        ASSERT_TRUE(first.wait_listening());
        const auto edited =
            post_json(first, "/api/tags/edit", R"({"trackIds":[1],"edit":{"title":"Two"}})");
        ASSERT_NE(edited.body.find(R"("status":"changed")"), std::string::npos) << edited.body;
        stop(first);
    }
    nights(data.path(), "20240101", 1);
    // The page of the albums table: every track reply reads it.
    catalogue::testing::zero_page(data.path() / "library.db", "albums");
    const auto before = formats::testing::read_file(file);

    ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
    ASSERT_TRUE(server.wait_for_log("the catalogue is damaged")) << server.log();
    ASSERT_TRUE(server.wait_listening());
    const std::string log = server.log();
    EXPECT_LT(log.find("quillet-server listening"), log.find("the catalogue is damaged"));
    EXPECT_TRUE(std::regex_search(
        log, std::regex("newest_backup=" + data.path().string() +
                        "/backups/(before-damage-[0-9-]+)/library-20240101\\.db " + kRestoreField +
                        " kept_in=" + data.path().string() + "/backups/\\1 problems=")))
        << log;
    const auto undone = post_json(server, "/api/tracks/1/tags/undo", "");
    EXPECT_EQ(undone.status, 500u) << undone.body;
    EXPECT_EQ(formats::testing::read_file(file), before);
    stop(server);
    EXPECT_EQ(count(server.log(), "the catalogue is damaged"), 1u);
}

// Half of an index page zeroed: the catalogue opens, but SQLite's quick check fails. Night after
// night the damaged catalogue is backed up and the pruning keeps seven of those copies, while the
// backups from before the damage stay in a folder of their own, named in the error line that
// every night repeats; put back by the steps it gives, the newest of them brings the playlist
// back, and the nights after are ordinary ones again.
TEST(DamagedCatalogue, EightNightsKeepTheBackupsFromBeforeTheDamage) {
    ScratchFolder data;
    {
        ServerProcess first(ServerOptions{.data_dir = data.path()});
        ASSERT_TRUE(first.wait_listening()) << first.errors();
        ASSERT_EQ(post_json(first, "/api/playlists", R"({"name":"Before"})").status, 201u);
        stop(first);
    }
    nights(data.path(), "20240101,20240102", 2);
    catalogue::testing::zero_page(data.path() / "library.db", "tracks_added", 0.5);

    ServerProcess server(ServerOptions{
        .env = {{"QUILLET_TEST_NIGHTLY_STAMPS",
                 "20240103,20240104,20240105,20240106,20240107,20240108,20240109,20240110"}},
        .data_dir = data.path()});
    ASSERT_TRUE(server.wait_listening()) << server.errors();
    EXPECT_TRUE(wait_for_count(server, "database backed up", 8)) << server.log();
    // Each night, and once more by the check at start-up.
    EXPECT_TRUE(wait_for_count(server, "error quillet_server: the catalogue is damaged", 9))
        << server.log();
    stop(server);
    EXPECT_EQ(backups_below(data.path() / "backups"),
              (std::vector<std::string>{
                  ".copies-of-a-damaged-catalogue", "BEFORE/library-20240101.db",
                  "BEFORE/library-20240102.db", "library-20240104.db", "library-20240105.db",
                  "library-20240106.db", "library-20240107.db", "library-20240108.db",
                  "library-20240109.db", "library-20240110.db"}));
    const std::string log = server.log();
    const std::regex line(
        "error quillet_server: the catalogue is damaged: SQLite's quick check failed, and parts "
        "of the library will fail to load; restore a backup newest_backup=.*/backups/"
        "(before-damage-[0-9-]+)/library-20240102\\.db " +
        kRestoreField + "( kept_in=[^ ]*)? problems=[^\n]+\n");
    std::vector<std::string> folders;
    std::size_t moved = 0;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        folders.push_back((*it)[1].str());
        if ((*it)[2].matched) ++moved;
    }
    ASSERT_EQ(folders.size(), 9u) << log;
    EXPECT_EQ(moved, 1u) << log;
    EXPECT_TRUE(std::ranges::all_of(folders, [&](const auto& f) { return f == folders[0]; }));

    fs::remove(data.path() / "library.db-wal");
    fs::remove(data.path() / "library.db-shm");
    fs::copy_file(data.path() / "backups" / folders[0] / "library-20240102.db",
                  data.path() / "library.db", fs::copy_options::overwrite_existing);
    ServerProcess restored(ServerOptions{.env = {{"QUILLET_TEST_NIGHTLY_STAMPS", "20240111"}},
                                         .data_dir = data.path()});
    ASSERT_TRUE(restored.wait_listening()) << restored.errors();
    EXPECT_TRUE(wait_for_count(restored, "database backed up", 1)) << restored.log();
    EXPECT_NE(api::testing::http_get(restored.port(), "/api/playlists").body.find("Before"),
              std::string::npos);
    stop(restored);
    EXPECT_EQ(count(restored.log(), "the catalogue is damaged"), 0u) << restored.log();
    EXPECT_EQ(backups_below(data.path() / "backups"),
              (std::vector<std::string>{
                  "BEFORE/library-20240101.db", "BEFORE/library-20240102.db", "library-20240105.db",
                  "library-20240106.db", "library-20240107.db", "library-20240108.db",
                  "library-20240109.db", "library-20240110.db", "library-20240111.db"}));
}

// A catalogue that SQLite cannot open at all stops start-up with 101, and the log says at ERROR
// which file, why, the newest backup and how to put it back. As root the server runs without the
// capabilities that pass over file permissions, so that they count as for anybody else.
TEST(UnopenableCatalogue, StopsWithTheFileTheReasonAndTheNewestBackup) {
    ScratchFolder made;
    nights(made.path(), "20240101", 1);
    std::vector<std::string> launcher;
    if (::geteuid() == 0) {
        launcher = {"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search",
                    "--inh-caps=-all"};
    }
    const struct {
        std::string name;
        std::function<void(const fs::path& data)> damage;
        std::string error;
        std::string reason;
    } cases[] = {
        {"truncated", [](const fs::path& data) { fs::resize_file(data / "library.db", 10000); },
         "database disk image is malformed",
         "it is damaged or is not a catalogue; restore a backup"},
        {"not a database",
         [](const fs::path& data) { std::ofstream(data / "library.db") << "a shopping list\n"; },
         "file is not a database", "it is damaged or is not a catalogue; restore a backup"},
        {"no permission",
         [](const fs::path& data) { fs::permissions(data / "library.db", fs::perms::none); },
         "unable to open database file", "the server may not read and write it: Permission denied"},
        {"read-only folder",
         [](const fs::path& data) {
             fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec |
                                       fs::perms::group_read | fs::perms::group_exec);
         },
         "attempt to write a readonly database",
         "the server may not make files in its folder, as SQLite must beside the catalogue "
         "(library.db-wal, library.db-shm): Permission denied"},
    };
    for (const auto& c : cases) {
        ScratchFolder data;
        fs::copy(made.path(), data.path(), fs::copy_options::recursive);
        c.damage(data.path());
        ServerProcess server(ServerOptions{.launcher = launcher, .data_dir = data.path()});
        EXPECT_EQ(server.wait_exit(), 101) << c.name << server.log();
        fs::permissions(data.path(), fs::perms::owner_all);
        EXPECT_EQ(server.errors(), "cannot open library: database: " + c.error + "\n") << c.name;
        const std::string file = (data.path() / "library.db").string();
        EXPECT_NE(
            server.log().find("error quillet_server: the catalogue cannot be opened: " + c.reason +
                              " path=" + file + " error=" + c.error + " newest_backup=" +
                              (data.path() / "backups" / "library-20240101.db").string() + " " +
                              kRestoreField + "\n"),
            std::string::npos)
            << c.name << "\n"
            << server.log();
        EXPECT_EQ(server.log().find("quillet-server listening"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace quillet::host
