/*
 * Drives real inotify watches over temporary folder trees and checks the callbacks, reported
 * paths, log lines and watch counts that come out. Tests that change files under a running watcher
 * flush first, which waits until the folders are watched, then flush again after the change, so
 * its callbacks are recorded before the test looks. A recorder shared with the watcher's thread
 * collects those calls under a lock. Tests of the tree alone read its queue on their own thread,
 * so events stay queued until they ask. A recorder is declared before its watcher, so the
 * watcher's destructor joins the thread while the recorder still exists.
 */
#include "server/watcher/watcher.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/log.hpp"
#include "formats/audio_fixture.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/watcher/inotify_tree.hpp"

namespace quillet::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Calls = std::vector<std::string>;

// A debounce time that never passes during a test: only flush delivers.
constexpr auto kForever = std::chrono::milliseconds(std::chrono::hours(1));

void write_file(const fs::path& path, std::string_view bytes = "data") {
    // Missing parents are made here too, so a single call can cause folder events as well as file
    // events.
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the write and close events are
    // queued before the caller goes on to flush.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Records the callback's calls, which come from the watcher's thread.
class Recorder {
  public:
    ChangeCallback callback() {
        // The callback keeps a plain pointer to this recorder, which must therefore outlive the
        // watcher and must not be moved.
        return [this](const fs::path& root) {
            {
                // The lock ends before the notify, so a woken waiter does not run straight into a
                // held mutex.
                std::lock_guard lock(mutex_);
                calls_.push_back(root.string());
            }
            changed_.notify_all();
        };
    }

    // The calls since the last take.
    Calls take() {
        std::lock_guard lock(mutex_);
        // The list is left empty, so the next take sees only what came after this one.
        return std::exchange(calls_, {});
    }

    // Waits until at least `count` calls came; generous, since only the arrival matters.
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested under the lock before sleeping, so a call that came earlier
        // counts at once. The calls stay recorded for a later take; false means the minute ran
        // out.
        return changed_.wait_for(lock, 60s, [&] { return calls_.size() >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    Calls calls_;
};

struct Step {
    const char* what;
    std::function<void()> act;
    // The exact number of callbacks expected, so 0 demands silence and a step that calls twice
    // fails as well.
    std::size_t calls;
};

// Runs each step, delivers what it caused and checks how many callbacks that gave.
void run_steps(Watcher& watcher, Recorder& recorder, const std::vector<Step>& steps) {
    // Without this flush the first step could run before the walk reached its folder, and its
    // changes would be missed or seen as part of the start.
    watcher.flush();
    ASSERT_EQ(recorder.take(), Calls{}) << "before the first step";
    for (const auto& step : steps) {
        step.act();
        // The flush returns only after the handler has run, so the calls can be taken without
        // waiting, and nothing of this step leaks into the next one's count.
        watcher.flush();
        EXPECT_EQ(recorder.take().size(), step.calls) << step.what;
    }
}

// The steps build on each other: "01.flac" is written, written again, renamed to "03.flac" and
// then deleted, so their order must stay. With one root, any number of relevant paths in a batch
// gives one call.
TEST(Watcher, FileChangesAskForOneRescanAndHiddenOnesForNone) {
    formats::testing::TempDir dir;
    const fs::path root = dir / "music";
    const fs::path album = root / "Artist" / "Album";
    fs::create_directories(album);
    write_file(album / "old.flac");
    Recorder recorder;
    auto watcher = watch({root}, kForever, recorder.callback());
    ASSERT_TRUE(watcher) << watcher.error();
    run_steps(*watcher, recorder,
              {
                  {"write a file", [&] { write_file(album / "01.flac"); }, 1},
                  {"write it again", [&] { write_file(album / "01.flac", "more"); }, 1},
                  {"write several",
                   [&] { write_file(album / "02.flac"), write_file(root / "x.wav"); }, 1},
                  {"write a hidden file", [&] { write_file(album / ".hidden"); }, 0},
                  {"a probe's create and delete",
                   [&] {
                       write_file(album / ".quillet-write-test-1-00");
                       fs::remove(album / ".quillet-write-test-1-00");
                   },
                   0},
                  {"below @ and #",
                   [&] {
                       // The new "@eaDir" is itself seen by the root's watch but dropped as
                       // irrelevant, and it gets no watch of its own, so the file inside causes no
                       // event at all. The hidden files above differ: their folder is watched and
                       // their events are dropped by name.
                       write_file(root / "@eaDir" / "a.flac");
                       write_file(root / "#recycle" / "b.flac");
                   },
                   0},
                  {"rename a file", [&] { fs::rename(album / "01.flac", album / "03.flac"); }, 1},
                  {"touch a file",
                   [&] { fs::last_write_time(album / "old.flac", fs::file_time_type{}); }, 1},
                  {"delete a file", [&] { fs::remove(album / "03.flac"); }, 1},
                  {"delete a folder", [&] { fs::remove_all(root / "Artist"); }, 1},
                  {"nothing", [] {}, 0},
              });
}

TEST(Watcher, NewAndMovedFoldersAreWatchedAndWhatLandedInThemCounts) {
    formats::testing::TempDir dir;
    const fs::path root = dir / "music";
    const fs::path outside = dir / "elsewhere";
    fs::create_directories(root);
    fs::create_directories(outside / "Album" / "CD1");
    write_file(outside / "Album" / "CD1" / "01.flac");
    Recorder recorder;
    auto watcher = watch({root}, kForever, recorder.callback());
    ASSERT_TRUE(watcher) << watcher.error();
    // The files sit several folders deep, so later writes are noticed only if each new or moved
    // folder got its own watch. A rename inside drops the watches under the old name and adds them
    // again under the new one. The tree moved out must fall silent, which shows its watches were
    // given up. The loop leads back to the root, whose existing watch ends the walk there.
    run_steps(
        *watcher, recorder,
        {
            {"make folders and a file at once",
             [&] { write_file(root / "new" / "deep" / "a.flac"); }, 1},
            {"write in the new folder", [&] { write_file(root / "new" / "deep" / "b.flac"); }, 1},
            {"move a tree in", [&] { fs::rename(outside / "Album", root / "Album"); }, 1},
            {"write in the moved-in tree", [&] { write_file(root / "Album" / "CD1" / "02.flac"); },
             1},
            {"rename a folder inside", [&] { fs::rename(root / "new", root / "renamed"); }, 1},
            {"write below the renamed folder",
             [&] { write_file(root / "renamed" / "deep" / "c.flac"); }, 1},
            {"move a tree out", [&] { fs::rename(root / "Album", outside / "gone"); }, 1},
            {"write in the moved-out tree",
             [&] { write_file(outside / "gone" / "CD1" / "03.flac"); }, 0},
            {"a link loop", [&] { fs::create_directory_symlink(root, root / "renamed" / "loop"); },
             1},
            {"write beside the loop", [&] { write_file(root / "renamed" / "e.flac"); }, 1},
        });
}

TEST(Watcher, OneCallPerAffectedRootAndRootsThatCannotBeWatchedAreLoggedAndLeftOut) {
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    // The sink is attached before the watcher starts, since the warning comes from its thread at
    // any time after that.
    log::get("watch")->sinks().push_back(ring);
    formats::testing::TempDir dir;
    const fs::path a = dir / "a";
    const fs::path b = dir / "b";
    const fs::path missing = dir / "missing";
    fs::create_directories(a);
    fs::create_directories(b);
    Recorder recorder;
    auto watcher = watch({b, missing, a}, kForever, recorder.callback());
    ASSERT_TRUE(watcher) << watcher.error();
    // Once this returns the roots have been tried, so the warning is in the ring and the watcher's
    // thread is not logging while the sink list changes.
    watcher->flush();
    log::get("watch")->sinks().pop_back();
    const auto lines = ring->last_formatted();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cannot watch folder; nightly rescan only root=" + missing.string() +
                            " error=No such file or directory"),
              std::string::npos)
        << lines[0];

    write_file(a / "1.flac");
    write_file(b / "2.flac");
    write_file(a / "3.flac");
    watcher->flush();
    // The calls follow the order of the roots given to watch, b before a, although a was written
    // first; the two writes in a make one call.
    EXPECT_EQ(recorder.take(), (Calls{b.string(), a.string()}));
    fs::create_directories(missing);
    write_file(missing / "4.flac");  // not watched until the next start
    watcher->flush();
    EXPECT_EQ(recorder.take(), Calls{});
}

// A music folder that went away (deleted, moved off, unmounted) loses its watch. Once a scan
// finds it online and asks, it is watched again, which itself counts as a change; a folder still
// missing, or one that is not a root of this watch, is left alone.
TEST(Watcher, AFolderThatCameBackIsWatchedAgainWhenAsked) {
    formats::testing::TempDir dir;
    const fs::path root = dir / "music";
    fs::create_directories(root / "Album");
    Recorder recorder;
    auto watcher = watch({root}, kForever, recorder.callback());
    ASSERT_TRUE(watcher) << watcher.error();
    // Moving the root away reports it once and drops the watches of the whole tree. Its parent is
    // not watched, so neither the return nor the file written then is noticed. The request made
    // while it is away fails quietly and is not kept, so a second one is needed; that one alone
    // gives a call, for the root itself.
    run_steps(
        *watcher, recorder,
        {
            {"the folder goes away", [&] { fs::rename(root, dir / "away"); }, 1},
            {"asked while it is away", [&] { watcher->watch_again({root}); }, 0},
            {"it comes back", [&] { fs::rename(dir / "away", root); }, 0},
            {"a file lands in it unwatched", [&] { write_file(root / "Album" / "1.flac"); }, 0},
            {"asked for another folder", [&] { watcher->watch_again({dir / "other"}); }, 0},
            {"asked once a scan found it", [&] { watcher->watch_again({root}); }, 1},
            {"asked again: watched already", [&] { watcher->watch_again({root}); }, 0},
            {"a file lands in it", [&] { write_file(root / "Album" / "2.flac"); }, 1},
        });
}

TEST(Watcher, WithoutRootsItStartsAndNeverCalls) {
    Recorder recorder;
    auto watcher = watch({}, kForever, recorder.callback());
    ASSERT_TRUE(watcher) << watcher.error();
    watcher->flush();
    EXPECT_EQ(recorder.take(), Calls{});
    watcher->stop();
    watcher->flush();  // stopped: returns at once
}

// Here the debounce time does run out, so this covers delivery by the poll timeout instead of by
// flush.
TEST(Watcher, DeliversOnItsOwnOnceTheChangesHaveBeenQuiet) {
    formats::testing::TempDir dir;
    Recorder recorder;
    auto watcher = watch({dir.path()}, 50ms, recorder.callback());
    ASSERT_TRUE(watcher) << watcher.error();
    watcher->flush();
    write_file(dir / "a.flac");
    write_file(dir / "b.flac");
    ASSERT_TRUE(recorder.wait_for(1));
    // Pushes out anything still held back, so a second call for the same two writes would show up
    // in the comparison below.
    watcher->flush();
    EXPECT_EQ(recorder.take(), Calls{dir.path().string()});
}

TEST(Watcher, ItsOwnScansNeverAskForTheNextScan) {
    scanner::testing::MusicLibrary music;
    scanner::testing::write_flac(music.music / "Artist" / "Album" / "01.flac", {{"TITLE", "One"}});
    Recorder recorder;
    auto watcher = watch({music.music}, kForever, recorder.callback());
    ASSERT_TRUE(watcher) << watcher.error();
    // The watches must be in place before the probe and the scan run; otherwise the test could
    // pass without having observed either.
    watcher->flush();
    // Registering the folder again probes it for writing, as every start does.
    ASSERT_TRUE(music.library().add_source(music.music));
    const auto report = music.scan(true);
    // Shows that the scan really took in the file, so the silence checked below is not that of a
    // scan with nothing to do.
    EXPECT_EQ(report.added, 1);
    watcher->flush();
    EXPECT_EQ(recorder.take(), Calls{});
}

// Runs `check` in a child process under the unprivileged user "nobody", for whom permissions
// hold; the child's exit status is the number of failed expectations.
int as_nobody(const std::function<int()>& check) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        ::_exit(check());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Besides a count of failures, 100 means the user could not be changed and 101 that the child
    // did not exit normally; the check below uses 50 and 60 for a setup that failed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(Watcher, AFolderThatCannotBeWatchedIsReportedAndAsksForARescanOfEveryRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    formats::testing::TempDir dir;
    const fs::path root = dir / "music";
    fs::create_directories(root / "open");
    fs::create_directories(root / "locked");
    ::chmod((root / "locked").c_str(), 0);
    // The inner folder has to exist before its parent is locked. The walk never gets to it, so it
    // adds nothing to the number of failures.
    fs::create_directories(root / "open" / "also locked" / "below");
    ::chmod((root / "open" / "also locked").c_str(), 0);
    const int failures = as_nobody([&] {
        // Failures are counted by hand, since an expectation that fails in the child would not
        // reach the parent's test result.
        int failed = 0;
        auto tree = InotifyTree::open();
        Noticed noticed;
        if (!tree || !tree->add_root(root, noticed)) return 50;
        failed += !noticed.lost;
        // Both failures of the walk make one report.
        failed += noticed.errors.size() != 1 || !noticed.errors[0].starts_with("cannot watch ") ||
                  !noticed.errors[0].ends_with(": Permission denied (and 1 more folders)");
        // The walk goes on after a folder fails, so "open" is watched whichever of its siblings
        // comes first.
        failed += tree->watch_count() != 2;  // the root and "open"

        auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
        // This changes only the child's copy of the logger, so the sink need not be taken off
        // again.
        log::get("watch")->sinks().push_back(ring);
        Recorder recorder;
        auto watcher = watch({root, dir / "other"}, kForever, recorder.callback());
        if (!watcher) return 60;
        watcher->flush();
        // The second root does not exist, yet it is called too: lost events ask for a rescan of
        // every root given, watched or not.
        failed += recorder.take() != Calls{root.string(), (dir / "other").string()};
        const auto lines = ring->last_formatted();
        // The missing root logs a line of its own with other words, so only the joined report of
        // the locked folders matches.
        failed += std::ranges::count_if(lines, [&](const std::string& line) {
                      return line.find("file watch error error=cannot watch ") != std::string::npos;
                  }) != 1;
        return failed;
    });
    EXPECT_EQ(failures, 0);
}

TEST(InotifyTree, ReportsPathsAsTheRootIsSpelledAndUnderTheirNewNames) {
    formats::testing::TempDir dir;
    fs::create_directories(dir / "music" / "a" / "b");
    const fs::path root = dir.path().string() + "/music/";  // spelled with a trailing separator
    auto tree = InotifyTree::open();
    ASSERT_TRUE(tree) << tree.error();
    Noticed setup;
    ASSERT_TRUE(tree->add_root(root, setup));
    // The first walk only adds watches; entries are reported as changed just for folders that
    // appear later.
    EXPECT_TRUE(setup.changed.empty());
    EXPECT_EQ(tree->watch_count(), 3u);

    fs::rename(dir / "music" / "a", dir / "music" / "z");
    // Written before any event is read, so its events carry the old watch of "b". Handling the
    // rename gives that watch up and they are ignored; the path is reported because the walk of
    // "z" finds the file.
    write_file(dir / "music" / "z" / "b" / "x.flac");
    Noticed noticed;
    tree->read_events(noticed);
    EXPECT_FALSE(noticed.lost);
    EXPECT_TRUE(noticed.errors.empty());
    const auto& changed = noticed.changed;
    EXPECT_NE(std::ranges::find(changed, root / "a"), changed.end());
    EXPECT_NE(std::ranges::find(changed, root / "z"), changed.end());
    EXPECT_NE(std::ranges::find(changed, root / "z" / "b" / "x.flac"), changed.end());
    // The rename takes the count from 3 down to 1, and the walk of "z" adds "z" and "z/b" again.
    EXPECT_EQ(tree->watch_count(), 3u);

    fs::remove_all(dir / "music");
    Noticed removed;
    tree->read_events(removed);
    // The root is found under its spelling with the trailing separator, as it was given to
    // add_root.
    EXPECT_NE(std::ranges::find(removed.changed, root), removed.changed.end());
    // The kernel ends the watch of each deleted folder with an event of its own, and handling that
    // event drops the entry.
    EXPECT_EQ(tree->watch_count(), 0u);
}

// A link to "/" took the watch into /proc and the whole machine. Links into "/", "/proc", "/sys"
// and "/dev" are never followed, at the start or when they appear; a graph of links that reaches
// one folder by many paths costs one watch per real folder.
TEST(InotifyTree, NeverWatchesSystemFoldersAndEachRealFolderOnce) {
    formats::testing::TempDir dir;
    const fs::path root = dir / "music";
    constexpr int kFolders = 12;
    for (int i = 0; i < kFolders; ++i) {
        const fs::path folder = i == 0 ? root / "d0" : dir / ("d" + std::to_string(i));
        fs::create_directories(folder);
        if (i + 1 < kFolders) {
            // Two links to the next folder double the paths at each level: "d11" is reached by
            // 2^11 = 2048 of them, and a walk that followed every path would visit 4095 folders
            // instead of 12.
            fs::create_directory_symlink(dir / ("d" + std::to_string(i + 1)), folder / "x");
            fs::create_directory_symlink(dir / ("d" + std::to_string(i + 1)), folder / "y");
        }
    }
    for (const char* target : {"/", "/proc", "/sys", "/dev"})
        fs::create_directory_symlink(target, root / ("to" + std::string(target).substr(1)));
    auto tree = InotifyTree::open();
    ASSERT_TRUE(tree) << tree.error();
    Noticed setup;
    ASSERT_TRUE(tree->add_root(root, setup));
    // The music folder and "d0" to "d11" make 13; the four links to system folders add none.
    EXPECT_EQ(tree->watch_count(), 1u + kFolders);

    // A link's creation is not marked as a folder event, so the tree has to look behind it and
    // then refuses the target. The link itself still counts as a change.
    fs::create_directory_symlink("/", root / "d0" / "later");
    Noticed noticed;
    tree->read_events(noticed);
    EXPECT_NE(std::ranges::find(noticed.changed, root / "d0" / "later"), noticed.changed.end());
    EXPECT_EQ(tree->watch_count(), 1u + kFolders);
}

TEST(InotifyTree, AFullKernelQueueAsksForARescan) {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    std::size_t limit = 0;
    if (!(limit_file >> limit) || limit > 100000)
        GTEST_SKIP() << "the kernel's event queue is too long to fill in a test: " << limit;
    formats::testing::TempDir dir;
    // The tree is used without a watcher, whose thread would empty the queue while it is being
    // filled.
    auto tree = InotifyTree::open();
    ASSERT_TRUE(tree) << tree.error();
    Noticed setup;
    ASSERT_TRUE(tree->add_root(dir.path(), setup));
    // Each write gives a create, a change and a close: a third of the limit in files fills it.
    for (std::size_t i = 0; i <= limit / 3 + 1; ++i)
        write_file(dir / ("f" + std::to_string(i)));
    // With a limit of 16384, for example, the loop writes 5463 files, which give 16389 events. The
    // kernel drops what does not fit and queues an overflow mark, which this read reaches because
    // it goes on until the queue is empty.
    Noticed noticed;
    tree->read_events(noticed);
    EXPECT_TRUE(noticed.lost);
}

}  // namespace
}  // namespace quillet::watcher
