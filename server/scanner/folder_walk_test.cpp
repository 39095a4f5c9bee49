#include "server/scanner/folder_walk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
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
