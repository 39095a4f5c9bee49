// A scan's readers storing large pictures together: what they free goes back to the system, so
// the process takes no more than the pictures' shared budget beside what it held before.
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/io/page_buffer.hpp"
#include "formats/audio_fixture.hpp"
#include "server/artwork/artwork_store.hpp"
#include "server/artwork/crafted_pictures.hpp"
#include "server/scanner/batch_reader.hpp"
#include "server/scanner/file_read.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::scanner {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;

// A memory figure of this process from /proc (VmRSS, VmHWM), in bytes.
std::uint64_t memory_figure(std::string_view name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(name) && line[name.size()] == ':')
            return std::stoull(line.substr(name.size() + 1)) * 1024;
    }
    ADD_FAILURE() << "no " << name;
    return 0;
}

// Four readers, as a scan has on a machine of four processors or more, read four albums of two
// tracks: the first track embeds a picture, the second takes the album's cover file; each picture
// comes in a file of 12 MB and decodes to 22 MB, and the budget lets one work at a time while the
// readers waiting their turn hold their files. The process's peak stays within that budget and the
// small buffers each reader's heap keeps, above what it held when the readers started: the large
// ones a reader is done with (a track's head, in which its picture lies, a cover file, the pixels)
// go back to the system at once, rather than staying with the reader's heap, which the server
// keeps for its requests, while the next picture takes the budget.
TEST(PictureMemory, ReadersOfLargePicturesTakeNoMoreThanTheirBudget) {
    // The heap as quillet-server sets it up (server_main.cpp): freed blocks of up to 32 MiB stay
    // with the thread that freed them.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    constexpr std::uint64_t kBudget = 80 * kMiB;
    // Buffers smaller than a PageBuffer maps for itself come from the heap, which keeps them for
    // the reader's next picture: a rendition's pixels, say. A couple of those for each reader.
    constexpr std::uint64_t kBeside = 4 * 2 * io::PageBuffer::kMappedBytes;
    constexpr std::size_t kFile = 12'000'000;

    // One picture, and one track embedding it; each picture of the albums is made different by a
    // byte of the comments that pad it, which decoders skip.
    formats::testing::TempDir root;
    formats::testing::TempDir data;
    const auto picture = artwork::testing::uniform_jpeg(
        {.width = 3000, .height = 2500, .pad_bytes = kFile, .pad_seed = 1});
    formats::testing::write_file(root.path() / "picture.jpg", picture);
    testing::write_flac(root.path() / "track.flac");
    testing::embed_picture(root.path() / "track.flac", root.path() / "picture.jpg");
    const auto track = formats::testing::read_file(root.path() / "track.flac");
    const auto embedded = std::ranges::search(track, picture).begin() - track.begin();
    ASSERT_LT(embedded, static_cast<std::ptrdiff_t>(track.size()));
    constexpr std::ptrdiff_t kPadding = 100;
    std::vector<FileEntry> files;
    for (std::uint8_t album = 0; album < 4; ++album) {
        const auto folder = root.path() / ("album" + std::to_string(album));
        std::filesystem::create_directory(folder);
        auto bytes = track;
        bytes[static_cast<std::size_t>(embedded + kPadding)] = album;
        formats::testing::write_file(folder / "01.flac", bytes);
        testing::write_flac(folder / "02.flac");
        bytes = picture;
        bytes[kPadding] = static_cast<std::uint8_t>(album + 4);
        formats::testing::write_file(folder / "cover.jpg", bytes);
        for (const std::string track_file : {"01.flac", "02.flac"}) {
            files.push_back({.rel_path = folder.filename().string() + "/" + track_file});
        }
    }

    const artwork::ArtworkStore store(data.path(), {.memory = kBudget});
    ScanArtwork artwork(store);
    std::atomic<std::int64_t> failed{0};
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t before = memory_figure("VmRSS");
    {
        BatchReader reader(
            files, {.batch_size = 4, .ahead = 2, .threads = 4},
            [&](const FileEntry& file) { return parse_file(root.path(), artwork, failed, file); });
        while (auto batch = reader.next()) {
            for (const auto& file : batch->files) {
                ASSERT_TRUE(file && file->artwork);
                EXPECT_EQ(file->artwork->width, 3000u) << file->rel_path;
            }
        }
    }
    const std::uint64_t peak = memory_figure("VmHWM");
    EXPECT_EQ(failed, 0);
    // Eight pictures, three renditions each.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.path()),
                            std::filesystem::directory_iterator()),
              24);
    EXPECT_LT(peak, before + kBudget + kBeside)
        << "peak " << peak / kMiB << " MiB, " << before / kMiB << " MiB before the readers";
}

}  // namespace
}  // namespace quillet::scanner
