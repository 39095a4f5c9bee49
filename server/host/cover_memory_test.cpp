// quillet-server scanning folders with large covers, and taking large covers through the tag
// writer: the pictures it refuses take no memory or time first, the ones it decodes stay within
// the limit with all that is made of them, alone and together, however many readers the scan
// has.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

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
using artwork::testing::crafted_jpeg;
using artwork::testing::crafted_png;
using artwork::testing::uniform_jpeg;
using artwork::testing::uniform_png;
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

// Waits until the server has finished `n` scans.
// The scans run at a low priority and decode pictures of hundreds of megabytes: on a machine busy
// with other tests they can take minutes.
constexpr auto kScanWait = std::chrono::minutes(5);

bool wait_for_scans(ServerProcess& server, std::size_t n) {
    return server.wait_for_log_count("scan finished", n, kScanWait);
}

// The size of each track's artwork ("" for none), by title.
scanner::testing::Rows covers_of(const std::filesystem::path& data) {
    auto library = catalogue::Library::open(data);
    EXPECT_TRUE(library);
    if (!library) return {};
    return scanner::testing::query(
        **library,
        "SELECT t.title, ifnull(a.width || 'x' || a.height, '') FROM tracks t "
        "LEFT JOIN artwork a ON a.hash = t.artwork_hash ORDER BY t.title");
}

struct Scanned {
    std::uint64_t peak = 0;
    scanner::testing::Rows covers;  // per folder: the size of its track's artwork, "" for none
};

// Asks the server to check `picture` as a cover to set (a dry run, for a track that need not
// exist): the tag writer judges it and makes its renditions before it looks at any track.
api::testing::HttpResponse upload_cover(const ServerProcess& server, const Bytes& picture,
                                        std::int64_t track_id = 999999, bool dry_run = true) {
    return api::testing::post_json(server, "/api/tags/edit",
                                   R"({"trackIds":[)" + std::to_string(track_id) +
                                       R"(],"edit":{},"dryRun":)" + (dry_run ? "true" : "false") +
                                       R"(,"coverBase64":")" + text::base64_encode(picture) +
                                       R"("})");
}

// The first scan of `music` by the server: its peak memory once the scan has finished, and the
// covers it made. `uploads` are checked as covers to set while the scan runs.
Scanned first_scan(const std::filesystem::path& music, const std::vector<Bytes>& uploads = {}) {
    Scanned scanned;
    ScratchFolder data;
    {
        ServerProcess server(ServerOptions{.music = {music}, .data_dir = data.path()});
        std::vector<std::future<api::testing::HttpResponse>> uploaded;
        if (!uploads.empty()) {
            EXPECT_TRUE(server.wait_listening()) << server.log();
            for (const Bytes& picture : uploads) {
                uploaded.push_back(
                    std::async(std::launch::async, [&] { return upload_cover(server, picture); }));
            }
        }
        for (auto& reply : uploaded)
            EXPECT_EQ(reply.get().status, 200u);
        EXPECT_TRUE(server.wait_for_log("scan finished", kScanWait)) << server.log();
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

// Each of these decodes to a cover within the limit, but no two of them together: the scan's
// readers (as many as the processors, up to six: two on a machine of two) and a cover checked
// through the tag writer meanwhile take them in turn, from one budget.
TEST(CoverMemory, PicturesDecodedTogetherStayWithinTheLimit) {
    std::vector<std::pair<std::string, Bytes>> covers;
    scanner::testing::Rows expected;
    for (std::uint32_t i = 0; i < 3; ++i) {
        // About 330 MB each: 300 MB of pixels, and the renditions made of them.
        covers.emplace_back(
            "cover.jpg", crafted_jpeg({.width = 10000 - i, .height = 10000, .progressive = false}));
        expected.push_back({std::to_string(i), std::to_string(10000 - i) + "x10000"});
    }
    const std::vector<Bytes> uploads = {
        crafted_jpeg({.width = 9990, .height = 10000, .progressive = false}),
    };
    const Folders folders(covers);
    const Scanned plain = first_scan(folders.plain.path());
    const Scanned crafted = first_scan(folders.crafted.path(), uploads);
    EXPECT_EQ(crafted.covers, expected);
    EXPECT_LT(crafted.peak, plain.peak + artwork::kPictureMemoryLimit)
        << "with large pictures " << crafted.peak / kMiB << " MiB, without " << plain.peak / kMiB
        << " MiB";
}

// Pictures whose decoding fits the limit but whose whole work does not (the 8-bit RGB copy of a
// greyscale or CMYK picture is three times the size or more): a JPEG is decoded at a reduced size,
// and a PNG whose work does not fit is refused. None of them takes more than the limit, and each
// cover keeps the picture's size.
TEST(CoverMemory, APictureWhoseWholeWorkIsOverTheLimitIsMadeSmallerOrRefused) {
    const Folders folders({
        // 400 MB decoded, 300 MB more as RGB.
        {"cover.jpg", uniform_jpeg({.width = 10000, .height = 10000, .components = 4})},
        // 506 MB decoded, 1.5 GB more as RGB.
        {"cover.jpg", uniform_jpeg({.width = 22500, .height = 22500, .components = 1})},
        // 506 MB decoded: its renditions do not fit beside it.
        {"cover.png", uniform_png({.width = 22500, .height = 22500, .colour = "grey"})},
    });
    const Scanned plain = first_scan(folders.plain.path());
    const Scanned large = first_scan(folders.crafted.path());
    EXPECT_EQ(large.covers,
              (scanner::testing::Rows{{"0", "10000x10000"}, {"1", "22500x22500"}, {"2", ""}}));
    EXPECT_LT(large.peak, plain.peak + artwork::kPictureMemoryLimit)
        << "with large pictures " << large.peak / kMiB << " MiB, without " << plain.peak / kMiB
        << " MiB";
}

// A progressive picture of 5000 scans (of a few hundred bytes each) would keep a reader for half
// a minute: it is refused from its markers before any of it is decoded, and logged once, with the
// first file that carries it and the reason. The other track that carries it, and the full
// rescan after, pass it over without a word.
TEST(CoverMemory, APictureOfThousandsOfScansIsRefusedOnceFromItsMarkers) {
    ScratchFolder music;
    ScratchFolder pictures;
    formats::testing::write_file(pictures.path() / "scans.jpg", uniform_jpeg({.width = 9000,
                                                                              .height = 9000,
                                                                              .luma_h = 2,
                                                                              .luma_v = 2,
                                                                              .progressive = true,
                                                                              .scans = 5000}));
    for (const std::string title : {"01", "02"}) {
        const auto flac = music.path() / "album" / (title + ".flac");
        scanner::testing::write_flac(flac, {{"TITLE", title}});
        scanner::testing::embed_picture(flac, pictures.path() / "scans.jpg");
    }
    ScratchFolder data;
    {
        ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
        ASSERT_TRUE(server.wait_listening()) << server.log();
        ASSERT_TRUE(wait_for_scans(server, 1)) << server.log();
        ASSERT_EQ(api::testing::http(server.port(),
                                     {.method = "POST", .target = "/api/library/rescan?full=true"})
                      .status,
                  202u);
        ASSERT_TRUE(wait_for_scans(server, 2)) << server.log();
        EXPECT_EQ(server.log_count("picture refused"), 1u) << server.log();
        EXPECT_EQ(server.log_count("picture refused path=album/01.flac reason=it comes in 5000 "
                                   "scans, more than the 100 a picture may have"),
                  1u)
            << server.log();
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(), 0);
    }
    EXPECT_EQ(covers_of(data.path()), (scanner::testing::Rows{{"01", ""}, {"02", ""}}));
}

// A cover set through the tag writer is judged by the rules of a scan's pictures, from its
// header: one whose work would not fit the limit is refused before any of it is decoded; one that
// fits takes its work from the scan's budget, and the rescan after the write finds its renditions
// made.
TEST(CoverMemory, ACoverSetThroughTheTagWriterIsJudgedLikeAScannedOne) {
    ScratchFolder music;
    scanner::testing::write_flac(music.path() / "album" / "01.flac", {{"TITLE", "01"}});
    ScratchFolder data;
    {
        ServerProcess server(ServerOptions{.music = {music.path()}, .data_dir = data.path()});
        ASSERT_TRUE(server.wait_listening()) << server.log();
        ASSERT_TRUE(wait_for_scans(server, 1)) << server.log();
        const std::uint64_t before = peak_memory(server.pid());
        // 506 MB decoded: its renditions (and its file of half a megabyte) do not fit beside it.
        const auto refused = upload_cover(
            server, uniform_png({.width = 22500, .height = 22500, .colour = "grey"}), 1, false);
        EXPECT_NE(refused.body.find(R"("message":"the cover image cannot be read: making its )"
                                    R"(covers needs 528 MiB, more than the 512 MiB a picture )"
                                    R"(may take")"),
                  std::string::npos)
            << refused.body;
        EXPECT_LT(peak_memory(server.pid()), before + 64 * kMiB);
        // 400 MB decoded, 300 MB more as RGB: decoded at half its size.
        const auto set = upload_cover(
            server, uniform_jpeg({.width = 10000, .height = 10000, .components = 4}), 1, false);
        EXPECT_NE(set.body.find(R"("status":"changed")"), std::string::npos) << set.body;
        ASSERT_TRUE(wait_for_scans(server, 2)) << server.log();
        EXPECT_LT(peak_memory(server.pid()), before + artwork::kPictureMemoryLimit);
        server.signal(SIGTERM);
        EXPECT_EQ(server.wait_exit(), 0);
    }
    EXPECT_EQ(covers_of(data.path()), (scanner::testing::Rows{{"01", "10000x10000"}}));
}

}  // namespace
}  // namespace quillet::host
