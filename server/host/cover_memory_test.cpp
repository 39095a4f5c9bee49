// quillet-server scanning folders whose covers claim far more pixels than they hold: the
// pictures it refuses take no memory first, and the ones it decodes stay within the limit
// together, however many readers the scan has.
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
using artwork::testing::crafted_jpeg;
using artwork::testing::crafted_png;
using formats::testing::Bytes;

constexpr std::uint64_t kMiB = 1024 * 1024;

// The peak resident memory of a process, in bytes.
std::uint64_t peak_memory(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
    }
    ADD_FAILURE() << "no VmHWM";
    return 0;
}

struct Scanned {
    std::uint64_t peak = 0;
    scanner::testing::Rows covers;  // per folder: the size of its track's artwork, "" for none
};

// The first scan of `music` by the server: its peak memory once the scan has finished, and the
// covers it made.
Scanned first_scan(const std::filesystem::path& music) {
    Scanned scanned;
    ScratchFolder data;
    {
        ServerProcess server(ServerOptions{.music = {music}, .data_dir = data.path()});
        EXPECT_TRUE(server.wait_for_log("scan finished")) << server.log();
        scanned.peak = peak_memory(server.pid());
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(), 0);
    }
    auto library = catalogue::Library::open(data.path());
    EXPECT_TRUE(library);
    scanned.covers = scanner::testing::query(
        **library,
        "SELECT t.folder, ifnull(a.width || 'x' || a.height, '') FROM tracks t "
        "LEFT JOIN artwork a ON a.hash = t.artwork_hash ORDER BY t.folder");
    return scanned;
}

// One folder per picture, each with a track and the picture as its cover file; the same folders
// with small real covers (one of them PNG, so that libvips is loaded as for the crafted ones)
// give what the scan needs without large pictures.
struct Folders {
    ScratchFolder crafted;
    ScratchFolder plain;

    explicit Folders(const std::vector<std::pair<std::string, Bytes>>& covers) {
        for (std::size_t i = 0; i < covers.size(); ++i) {
            const auto& [name, bytes] = covers[i];
            const std::string folder = std::to_string(i);
            for (const auto* root : {&crafted, &plain}) {
                scanner::testing::write_flac(root->path() / folder / "01.flac", {{"TITLE", folder}},
                                             static_cast<int>(i));
            }
            formats::testing::write_file(crafted.path() / folder / name, bytes);
            formats::testing::make_image(plain.path() / folder / name, 500 + static_cast<int>(i),
                                         500);
        }
    }
};

TEST(CoverMemory, RefusedPicturesTakeNoMemoryFirst) {
    const Folders folders({
        {"cover.jpg", crafted_jpeg({.width = 13000, .height = 13000})},
        // Their pixels and renditions alone would fit: their coefficients do not.
        {"cover.jpg", crafted_jpeg({.width = 10000, .height = 10000})},
        {"cover.jpg", crafted_jpeg({.width = 8000, .height = 8000, .cmyk = true})},
        {"cover.jpg",
         crafted_jpeg(
             {.width = 8000, .height = 8000, .luma_h = 2, .luma_v = 2, .cut_short = true})},
        {"cover.jpg", crafted_jpeg({.width = 8000, .height = 8000, .cut_short = true})},
        {"cover.jpg", crafted_jpeg({.width = 11000, .height = 11000, .cmyk = true})},
        {"cover.jpg",
         crafted_jpeg({.width = 8000, .height = 8000, .cmyk = true, .cut_short = true})},
        {"cover.jpg",
         crafted_jpeg({.width = 12000, .height = 12000, .progressive = false, .cmyk = true})},
        {"cover.png", crafted_png({.width = 60000, .height = 60000})},
        {"cover.png", crafted_png({.width = 11000, .height = 11000, .interlaced = true})},
    });
    const Scanned plain = first_scan(folders.plain.path());
    const Scanned crafted = first_scan(folders.crafted.path());
    for (const auto& row : crafted.covers)
        EXPECT_EQ(row[1], "") << "folder " << row[0];
    EXPECT_EQ(crafted.covers.size(), 10u);
    EXPECT_LT(crafted.peak, plain.peak + 64 * kMiB)
        << "with large pictures " << crafted.peak / kMiB << " MiB, without " << plain.peak / kMiB
        << " MiB";
}

// Each of these decodes to a cover within the limit, two of them together too, but not three: the
// readers (up to six) take them in turn.
TEST(CoverMemory, PicturesDecodedTogetherStayWithinTheLimit) {
    std::vector<std::pair<std::string, Bytes>> covers;
    scanner::testing::Rows expected;
    for (std::uint32_t i = 0; i < 4; ++i) {
        // About 180 MB each: 60 MB of pixels, 120 MB of coefficients.
        covers.emplace_back("cover.jpg", crafted_jpeg({.width = 4500 - i, .height = 4500}));
        expected.push_back({std::to_string(i), std::to_string(4500 - i) + "x4500"});
    }
    const Folders folders(covers);
    const Scanned plain = first_scan(folders.plain.path());
    const Scanned crafted = first_scan(folders.crafted.path());
    EXPECT_EQ(crafted.covers, expected);
    EXPECT_LT(crafted.peak, plain.peak + artwork::kPictureMemoryLimit)
        << "with large pictures " << crafted.peak / kMiB << " MiB, without " << plain.peak / kMiB
        << " MiB";
}

}  // namespace
}  // namespace quillet::host
