// quillet-server scanning covers that libvips warns about, and taking them as covers to set: what
// it says goes into the log.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "core/text/base64.hpp"
#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/artwork/crafted_pictures.hpp"
#include "server/catalogue/library.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::host {
namespace {

using api::testing::ScratchFolder;
using api::testing::ServerOptions;
using api::testing::ServerProcess;

std::size_t times_in(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// PNG covers with a compressed chunk that inflates to 1 GiB, which libvips' PNG decoder cuts
// short with a warning each time it reads the picture (three times for one cover): one line at
// WARN for each file, naming it, and nothing on standard error. The covers are made all the same.
TEST(PictureWarnings, GoToTheLogOnceForEachFile) {
    ScratchFolder music;
    const std::string chunks[] = {"zTXt", "iTXt", "iCCP"};
    for (std::size_t i = 0; i < std::size(chunks); ++i) {
        const auto folder = music.path() / chunks[i];
        scanner::testing::write_flac(folder / "01.flac", {{"TITLE", chunks[i]}},
                                     static_cast<int>(i));
        formats::testing::write_file(
            folder / "cover.png",
            artwork::testing::uniform_png(
                {.width = 64, .height = 64, .chunk = chunks[i], .chunk_bytes = 1ull << 30}));
    }
    ScratchFolder data;
    {
        ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
        ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(), 0);
        const std::string log = server.log();
        for (const auto& chunk : chunks) {
            EXPECT_EQ(times_in(log, "warning scanner: picture warnings path=" + chunk +
                                        "/cover.png warnings=" + chunk + ": "),
                      1u)
                << chunk << "\n"
                << log;
        }
        EXPECT_EQ(times_in(log, "picture warnings"), 3u) << log;
        EXPECT_EQ(server.errors(), "");
    }
    auto library = catalogue::Library::open(data.path());
    ASSERT_TRUE(library);
    EXPECT_EQ(scanner::testing::query(**library,
                                      "SELECT count(*) FROM tracks WHERE artwork_hash IS NOT NULL"),
              (scanner::testing::Rows{{"3"}}));
}

// The same kind of PNG set as a track's cover through the tag writer, as a dry run and then for
// real: each request logs one line at WARN naming the picture by its artwork hash, with all that
// libvips said while the tag writer judged it, made its renditions and read its header, and
// nothing goes to standard error. The rescan after the write reads the picture from the track's
// file and logs it once for that file, as a scan does.
TEST(PictureWarnings, OfACoverSetThroughTheTagWriterGoToTheLogOnce) {
    ScratchFolder music;
    scanner::testing::write_flac(music.path() / "album" / "01.flac", {{"TITLE", "01"}});
    const auto cover = artwork::testing::uniform_png(
        {.width = 64, .height = 64, .chunk = "zTXt", .chunk_bytes = 1ull << 30});
    const std::string line =
        "warning tagwriter: picture warnings cover=" + artwork::ArtworkStore::hash(cover) +
        " warnings=zTXt: ";
    ServerProcess server(ServerOptions{.music = {music.path()}});
    ASSERT_TRUE(server.wait_listening()) << server.log();
    ASSERT_TRUE(server.wait_for_log("scan finished")) << server.log();
    const auto edit = [&](bool dry_run) {
        return api::testing::post_json(
            server, "/api/tags/edit",
            R"({"trackIds":[1],"edit":{},"dryRun":)" + std::string(dry_run ? "true" : "false") +
                R"(,"coverBase64":")" + text::base64_encode(cover) + R"("})");
    };
    const auto checked = edit(true);
    EXPECT_EQ(checked.status, 200u) << checked.body;
    EXPECT_EQ(times_in(server.log(), line), 1u) << server.log();
    EXPECT_EQ(times_in(server.log(), "picture warnings"), 1u) << server.log();

    const auto set = edit(false);
    EXPECT_NE(set.body.find(R"("status":"changed")"), std::string::npos) << set.body;
    ASSERT_TRUE(server.wait_for_log_count("scan finished", 2)) << server.log();
    EXPECT_EQ(times_in(server.log(), line), 2u) << server.log();
    EXPECT_EQ(times_in(server.log(),
                       "warning scanner: picture warnings path=album/01.flac "
                       "warnings=zTXt: "),
              1u)
        << server.log();
    EXPECT_EQ(times_in(server.log(), "picture warnings"), 3u) << server.log();
    EXPECT_EQ(times_in(server.log(), "libvips warning"), 0u) << server.log();
    EXPECT_EQ(server.errors(), "");
    server.signal(SIGTERM);
    EXPECT_EQ(server.wait_exit(), 0);
}

}  // namespace
}  // namespace quillet::host
