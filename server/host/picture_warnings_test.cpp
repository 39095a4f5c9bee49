// quillet-server scanning covers that libvips warns about: what it says goes into the log.
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"
#include "server/api/server_process_fixture.hpp"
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

}  // namespace
}  // namespace quillet::host
