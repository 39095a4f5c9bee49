/*
 * Checks the clean-up of rewrite copies on real files in a temporary folder, and the name rule on
 * plain strings. Each file is written first and given its age afterwards, because writing sets the
 * modification time to now; locks are taken last, just before remove_if_abandoned is called. The
 * ages are worked out from kAbandonedAfter, so the cases follow that limit if it changes. Locks
 * are held both by a forked child and by a second descriptor in this process.
 */
#include "server/scanner/rewrite_leftovers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "formats/audio_fixture.hpp"
#include "server/scanner/music_fixture.hpp"

namespace quillet::scanner {
namespace {

namespace fs = std::filesystem;
using formats::testing::Bytes;
using formats::testing::read_file;
using formats::testing::write_file;

// The prefix has 13 characters, so a valid name has 19. The rejected names are too short or too
// long, or have the right length with a character outside letters and digits, or a prefix in the
// wrong case.
TEST(RewriteLeftovers, NamesOfTemporaryCopies) {
    EXPECT_TRUE(is_rewrite_temp_name(".quillet-tmp-Ab3xY9"));
    EXPECT_TRUE(is_rewrite_temp_name(".quillet-tmp-000000"));
    for (const char* name : {".quillet-tmp-short", ".quillet-tmp-Ab3xY!", "quillet-tmp-Ab3xY9",
                             ".quillet-tmp-Ab3xY90", ".quillet-tmp-", ".QUILLET-TMP-Ab3xY9"}) {
        EXPECT_FALSE(is_rewrite_temp_name(name)) << name;
    }
}

// The view ends at the first null byte of a literal, so zero bytes have to be added afterwards, as
// the ID3 case does with resize.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::int64_t minutes_ago(int minutes) {
    return static_cast<std::int64_t>(::time(nullptr)) - minutes * 60;
}

// Holds an exclusive flock on a file in a child process, as the writer of another process does
// on its copy, until destroyed.
class HeldByAnotherProcess {
  public:
    // Returns only once the child has reported its lock, so the caller cannot run ahead of it. One
    // pipe carries that report; the other keeps the child waiting until the destructor closes it.
    explicit HeldByAnotherProcess(const fs::path& path) {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(release_) != 0) throw std::runtime_error("pipe");
        child_ = ::fork();
        if (child_ == 0) {
            ::close(release_[1]);  // so that the parent's close reads as the end
            // Opened after the fork, because a flock belongs to the open file: a descriptor
            // inherited from the parent would share its lock with the parent.
            const int fd = ::open(path.c_str(), O_RDONLY);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
            [[maybe_unused]] auto written = ::write(ready[1], &ok, 1);
            char done;
            // Blocks until the parent closes its end. The child then leaves through _exit, which
            // skips the destructors and exit handlers it copied from the test process.
            [[maybe_unused]] auto read = ::read(release_[0], &done, 1);
            ::_exit(0);
        }
        ::close(release_[0]);
        ::close(ready[1]);
        // Stays 'n' if the child dies without reporting: the parent has closed its own write end,
        // so the read then meets the end of the pipe instead of waiting forever.
        char ok = 'n';
        [[maybe_unused]] auto read = ::read(ready[0], &ok, 1);
        ::close(ready[0]);
        if (ok != 'y') throw std::runtime_error("the child cannot lock " + path.string());
    }
    // Waiting for the child leaves no zombie and means that its lock is gone when the destructor
    // returns.
    ~HeldByAnotherProcess() {
        ::close(release_[1]);
        ::waitpid(child_, nullptr, 0);
    }
    // A copy would close the same pipe end and wait for the same child a second time.
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

  private:
    int release_[2] = {-1, -1};
    pid_t child_ = -1;
};

// Only an abandoned copy goes: unlocked, begun as a rewrite's file and older than the limit.
// Everything else of that name stays as it is, whatever it holds.
TEST(RewriteLeftovers, RemovesOnlyAbandonedCopies) {
    formats::testing::TempDir dir;
    const fs::path flac = dir / "song.flac";
    testing::write_flac(flac, {{"TITLE", "Song"}});
    const Bytes copy = read_file(flac);
    // Version byte 3 lies within the accepted 2 to 4. The zeros fill the tag out to 64 bytes
    // before the FLAC stream follows.
    Bytes id3 = bytes("ID3\x03");
    id3.resize(64, 0);
    id3.insert(id3.end(), copy.begin(), copy.end());
    // With a limit of 5 minutes these are 6 and 4. The minute to spare keeps a slow run from
    // carrying the younger file over the limit.
    const int past_limit = static_cast<int>(kAbandonedAfter.count()) + 1;
    const int within_limit = static_cast<int>(kAbandonedAfter.count()) - 1;

    // The near misses fail on single bytes: after "fLaC" a space (0x20) stands where the block
    // type must be 0, and after "ID3" a space is 32, above version 4.
    const struct {
        const char* name;
        Bytes content;
        int age_minutes;
        bool removed;
    } cases[] = {
        {"an abandoned copy of a FLAC file", copy, past_limit, true},
        {"an abandoned copy that puts an ID3 tag back", id3, 60 * 24 * 400, true},
        {"a copy written a moment ago", copy, 0, false},
        {"a copy written within the limit", copy, within_limit, false},
        {"a user's notes", bytes("my notes\n"), 60 * 24 * 400, false},
        {"a user's file that mentions fLaC later", bytes("notes: fLaC"), past_limit, false},
        {"a user's file that starts with fLaC", bytes("fLaC and more notes"), past_limit, false},
        {"a user's file that starts with ID3", bytes("ID3 notes"), past_limit, false},
        {"a copy killed before its first byte", {}, past_limit, false},
        {"a copy cut off inside its marker", bytes("fLa"), past_limit, false},
    };
    for (const auto& c : cases) {
        const fs::path path = dir / ".quillet-tmp-Case01";
        write_file(path, c.content);
        testing::set_mtime(path, minutes_ago(c.age_minutes));
        EXPECT_EQ(remove_if_abandoned(path), c.removed) << c.name;
        EXPECT_EQ(fs::exists(path), !c.removed) << c.name;
        if (!c.removed && fs::exists(path)) {
            EXPECT_EQ(read_file(path), c.content) << c.name;
        }
        fs::remove(path);
    }

    // Held by a writer, in another process or through another open file of this one.
    const fs::path held = dir / ".quillet-tmp-Held01";
    {
        write_file(held, copy);
        testing::set_mtime(held, minutes_ago(past_limit));
        const HeldByAnotherProcess writer(held);
        EXPECT_FALSE(remove_if_abandoned(held)) << "held by another process";
    }
    // Written and aged afresh, so that the lock is again the only reason to keep the file.
    write_file(held, copy);
    testing::set_mtime(held, minutes_ago(past_limit));
    {
        // Two opens of one file conflict under flock even within a process, so the non-blocking
        // attempt inside remove_if_abandoned fails.
        const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_FALSE(remove_if_abandoned(held)) << "held through another open file";
        ::close(fd);
    }
    // Nothing but the lock has changed since the check before, which shows that the lock alone had
    // kept the file.
    EXPECT_TRUE(remove_if_abandoned(held)) << "let go of: abandoned now";

    // Not regular files: a link (to an abandoned copy, which stays too), a folder, a named pipe.
    const fs::path target = dir / "elsewhere";
    // Old enough and with the right contents, so only the refusal to follow links keeps the link
    // from passing.
    write_file(target, copy);
    testing::set_mtime(target, minutes_ago(past_limit));
    fs::create_symlink(target, dir / ".quillet-tmp-Link01");
    fs::create_directory(dir / ".quillet-tmp-Fold01");
    ASSERT_EQ(::mkfifo((dir / ".quillet-tmp-Pipe01").c_str(), 0600), 0);
    for (const char* name : {".quillet-tmp-Link01", ".quillet-tmp-Fold01", ".quillet-tmp-Pipe01"}) {
        EXPECT_FALSE(remove_if_abandoned(dir / name)) << name;
        // symlink_status looks at the link itself, not at what it leads to.
        EXPECT_TRUE(fs::exists(fs::symlink_status(dir / name))) << name;
    }
    EXPECT_TRUE(fs::exists(target)) << "the target of the link";
    EXPECT_FALSE(remove_if_abandoned(dir / ".quillet-tmp-None01"));
}

}  // namespace
}  // namespace quillet::scanner
