#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/io/file_descriptor.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/id3_strip.hpp"
#include "server/tagwriter/metadata_write.hpp"
#include "server/tagwriter/tag_edits.hpp"
#include "server/tagwriter/write_fixture.hpp"

// Every rewrite holds its temporary copy locked from the copy's creation until after the rename,
// so that no clean-up of leftovers, in any process, takes it for abandoned. Each rewrite runs in
// the helper program, stopped at the steps of its copy's life.
namespace quillet::tagwriter {
namespace {

using namespace testing;
using formats::testing::read_file;
using formats::testing::write_file;

// The copy is locked when another open file cannot take the lock.
bool locked(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    const int error = errno;
    ::close(fd);
    return !taken && error == EWOULDBLOCK;
}

// The hex BLAKE3 digest of the whole file, which a restore of an ID3 tag expects.
std::string whole_file_hash(const fs::path& path) {
    auto file = io::open_read(path);
    return file ? hash_from(*file, 0).value_or("") : "";
}

TEST(TempFile, EveryRewriteHoldsItsCopyLockedUntilTheRename) {
    scanner::testing::MusicLibrary music;
    const auto folder = music.music / "album";
    const auto file = folder / "track.flac";
    scanner::testing::write_flac(file, {{"TITLE", "One"}});
    music.scan();
    const auto id = music.track_id("album/track.flac");
    const auto picture = music.catalogue.folder.path() / "front.jpg";
    formats::testing::make_image(picture, 16, 16);
    const auto prefix = music.catalogue.folder.path() / "prefix.bin";
    write_file(prefix, id3_tag(100));
    int edits = 0;

    // Each rewrite: its helper command, after the file (and the catalogue) are made ready for it.
    const struct {
        const char* name;
        std::function<std::vector<std::string>()> prepare;
    } rewrites[] = {
        {"tag edit",
         [&] {
             return std::vector<std::string>{"edit", file.string(), "Edited"};
         }},
        {"cover",
         [&] {
             return std::vector<std::string>{"cover", file.string(), picture.string()};
         }},
        {"tag undo",
         [&] {
             music.scan();
             const std::int64_t ids[] = {id};
             const auto title = "To undo " + std::to_string(++edits);
             const auto edited = edit_tags(music.library(), ids, {.title = title},
                                           CoverRequest::from(std::nullopt, false), false);
             EXPECT_TRUE(edited && edited->results[0].status == model::TagStatus::changed);
             return std::vector<std::string>{
                 "undo", (music.catalogue.folder.path() / "data").string(), std::to_string(id)};
         }},
        {"ID3 removal",
         [&] {
             write_file(file, cat(id3_tag(100), read_file(file)));
             return std::vector<std::string>{"strip", file.string()};
         }},
        {"ID3 restore",
         [&] {
             if (has_id3(file)) {
                 EXPECT_TRUE(strip_id3(file, {}));
             }
             return std::vector<std::string>{"restore-id3", file.string(), prefix.string(),
                                             whole_file_hash(file)};
         }},
    };
    for (const auto& rewrite : rewrites) {
        for (const Step step : {Step::TempCreated, Step::Copying, Step::Committed}) {
            const std::string at =
                std::string(rewrite.name) + " at step " + std::to_string(static_cast<int>(step));
            auto args = rewrite.prepare();
            args.push_back("stop:" + std::to_string(static_cast<int>(step)));
            const auto earlier = temp_files(folder);
            const pid_t writer = start_helper(args);
            int status = 0;
            ASSERT_EQ(::waitpid(writer, &status, WUNTRACED), writer) << at;
            ASSERT_TRUE(WIFSTOPPED(status)) << at << ": " << status;
            std::vector<std::string> copies;
            for (const auto& name : temp_files(folder)) {
                if (std::ranges::find(earlier, name) == earlier.end()) copies.push_back(name);
            }
            ASSERT_EQ(copies.size(), 1u) << at;
            EXPECT_TRUE(locked(folder / copies[0])) << at;
            ::kill(writer, SIGCONT);
            ASSERT_EQ(::waitpid(writer, &status, 0), writer) << at;
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << at << ": " << status;
            EXPECT_FALSE(fs::exists(folder / copies[0])) << at;
            EXPECT_TRUE(decodes(file)) << at;
        }
    }
}

}  // namespace
}  // namespace quillet::tagwriter
