#include "server/scanner/folder_walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/log/log.hpp"
#include "formats/audio_fixture.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::scanner {
namespace {

namespace fs = std::filesystem;

void touch(const fs::path& path, std::size_t size = 0) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

std::vector<std::string> paths_of(const std::vector<FileEntry>& files) {
    std::vector<std::string> out;
    for (const auto& file : files)
        out.push_back(file.rel_path);
    return out;
}

std::vector<std::string> walked(const fs::path& root) {
    auto files = walk(root);
    EXPECT_TRUE(files) << root;
    return files ? paths_of(*files) : std::vector<std::string>{};
}

TEST(FolderWalk, KeepsSupportedExtensionsInAnyCaseAndSortsByteWise) {
    formats::testing::TempDir root;
    for (const char* name : {"song.FLAC", "song.wave", "song.m4a", "b.aif", "c.AIFF", "d.aifc",
                             "e.wav", "song.mp3", "song.mp4", "cover.jpg", "notes.txt", "flac",
                             "a/x.flac", "B.flac", "a.flac", "a b.flac", "x#1.flac"}) {
        touch(root / name);
    }
    EXPECT_EQ(walked(root.path()),
              (std::vector<std::string>{"B.flac", "a b.flac", "a.flac", "a/x.flac", "b.aif",
                                        "c.AIFF", "d.aifc", "e.wav", "song.FLAC", "song.m4a",
                                        "song.wave", "x#1.flac"}));
}

TEST(FolderWalk, PrunesNamesStartingWithHashDotOrAtButNotTheRoot) {
    formats::testing::TempDir parent;
    const fs::path root = parent / ".music";
    for (const char* name : {"keep.flac", ".hidden.flac", "#old/a.flac", "@meta/b.flac",
                             ".git/c.flac", "deep/#x/d.flac", "deep/e.flac"}) {
        touch(root / name);
    }
    EXPECT_EQ(walked(root), (std::vector<std::string>{"deep/e.flac", "keep.flac"}));
}

TEST(FolderWalk, ReportsSizeAndWholeSecondTimesWithZeroBefore1970) {
    formats::testing::TempDir root;
    touch(root / "new.flac", 1234);
    touch(root / "old.flac", 7);
    testing::set_mtime(root / "new.flac", 1700000000);
    testing::set_mtime(root / "old.flac", -86400);
    const auto files = walk(root.path());
    ASSERT_TRUE(files);
    EXPECT_EQ(*files, (std::vector<FileEntry>{{"new.flac", 1234, 1700000000}, {"old.flac", 7, 0}}));
}

TEST(FolderWalk, GivesNothingForARootThatCannotBeListedAndNoFilesForAnEmptyOne) {
    formats::testing::TempDir root;
    EXPECT_FALSE(walk(root / "missing"));
    touch(root / "plain.flac");
    EXPECT_FALSE(walk(root / "plain.flac"));
    fs::create_directories(root / "empty");
    const auto empty = walk(root / "empty");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(FolderWalk, FollowsLinksToFoldersAndFilesButNeverALoop) {
    formats::testing::TempDir base;
    const fs::path root = base / "root";
    touch(root / "a/one.flac");
    touch(base / "elsewhere/two.flac", 10);
    touch(base / "target.flac", 321);
    fs::create_directory_symlink(base / "elsewhere", root / "linked");
    fs::create_symlink(base / "target.flac", root / "a/link.flac");
    // Links back to an ancestor, to the root itself, and a link that leads nowhere.
    fs::create_directory_symlink(root / "a", root / "a/again");
    fs::create_directory_symlink(root, root / "a/up");
    fs::create_symlink(base / "gone.flac", root / "broken.flac");

    const auto files = walk(root);
    ASSERT_TRUE(files);
    EXPECT_EQ(paths_of(*files),
              (std::vector<std::string>{"a/link.flac", "a/one.flac", "linked/two.flac"}));
    EXPECT_EQ((*files)[0].size, 321u);
}

// A graph of links that reaches one folder by many paths: each folder holds two links to the next,
// so a walk that only refuses ancestors would list the last folder 2^(n-1) times. Each real folder
// is walked once, under the path of fewest links, then fewest levels, then byte order; a folder's
// own path wins over a shorter one through a link.
TEST(FolderWalk, EachRealFolderIsWalkedOnceHoweverManyLinksLeadToIt) {
    formats::testing::TempDir base;
    const fs::path root = base / "root";
    constexpr int kFolders = 12;
    std::vector<std::string> expected;
    std::string rel = "d0/";
    for (int i = 0; i < kFolders; ++i) {
        const fs::path folder = i == 0 ? root / "d0" : base / ("d" + std::to_string(i));
        touch(folder / "t.flac");
        if (i + 1 < kFolders) {
            const fs::path next = base / ("d" + std::to_string(i + 1));
            fs::create_directory_symlink(next, folder / "x");
            fs::create_directory_symlink(next, folder / "y");
        }
        expected.push_back(rel + "t.flac");
        rel += "x/";
    }
    touch(root / "real/album/song.flac");
    fs::create_directory_symlink(root / "real/album", root / "alias");
    expected.push_back("real/album/song.flac");
    std::ranges::sort(expected);
    EXPECT_EQ(walked(root), expected);
}

// A link to "/" took the whole machine into the walk, "/proc" with it. Links into "/", "/proc",
// "/sys" and "/dev" are never followed; a file reachable below "/dev" (in /dev/shm, where the
// test can write) shows whether the walk went there.
TEST(FolderWalk, NeverFollowsALinkIntoTheSystemFolders) {
    formats::testing::TempDir base;
    const fs::path root = base / "root";
    touch(root / "a.flac");
    struct RemovedAtEnd {
        fs::path path;
        ~RemovedAtEnd() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    std::optional<RemovedAtEnd> in_dev;
    if (fs::is_directory("/dev/shm")) {
        in_dev.emplace(fs::path("/dev/shm") / ("quillet-walk-" + base.path().filename().string()));
        touch(in_dev->path / "in-dev.flac");
    }
    const std::pair<const char*, const char*> links[] = {
        {"to-", "/"},       {"to-proc", "/proc"},      {"to-sys", "/sys"},
        {"to-dev", "/dev"}, {"to-self", "/proc/self"}, {"to-shm", "/dev/shm"},
    };
    for (const auto& [name, target] : links)
        fs::create_directory_symlink(target, root / name);
    log::init();
    ::testing::internal::CaptureStdout();
    const auto files = walked(root);
    log::get("scanner")->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(files, std::vector<std::string>{"a.flac"});
    EXPECT_NE(out.find("not entering a system folder reached from a music folder path=" +
                       (root / "to-").string()),
              std::string::npos)
        << out;
}

TEST(FolderWalk, ALinkedRootIsWalked) {
    formats::testing::TempDir base;
    touch(base / "real/a.flac");
    fs::create_directory_symlink(base / "real", base / "alias");
    EXPECT_EQ(walked(base / "alias"), (std::vector<std::string>{"a.flac"}));
}

// A name that is not UTF-8 would be stored with U+FFFD and could never be opened again from the
// catalogue: it is skipped, with a warning naming its folder, and its neighbours are kept.
TEST(FolderWalk, SkipsNamesThatAreNotUtf8WithAWarningNamingTheFolder) {
    formats::testing::TempDir root;
    touch(root / "sub/good.flac");
    touch(root / "sub/bad\xff.flac");
    touch(root / "sub/ignored\xff.txt");
    touch(root / "dir\xfe/inner.flac");
    log::init();
    ::testing::internal::CaptureStdout();
    const auto files = walk(root.path());
    log::get("scanner")->flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(files);
    EXPECT_EQ(paths_of(*files), (std::vector<std::string>{"sub/good.flac"}));
    EXPECT_NE(out.find("warning scanner: skipping names that are not valid UTF-8"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("folder=" + (root / "sub").string() + " count=1"), std::string::npos) << out;
    EXPECT_NE(out.find("folder=" + root.path().string() + " count=1"), std::string::npos) << out;
}

}  // namespace
}  // namespace quillet::scanner
