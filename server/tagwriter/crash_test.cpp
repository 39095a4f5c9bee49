#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <thread>

#include "core/text/hex.hpp"
#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/id3_strip.hpp"
#include "server/tagwriter/metadata_write.hpp"
#include "server/tagwriter/tag_edits.hpp"
#include "server/tagwriter/write_fixture.hpp"

// A rewrite killed at any point leaves the old file or the new one, byte for byte and playable,
// and the next rewrite in that folder clears the copy the killed one left behind, once that is
// old enough to count as abandoned (the killed writer's lock went with it). Only a copy killed
// before its first byte stays: empty, it cannot be told from a user's file.
namespace quillet::tagwriter {
namespace {

using namespace testing;
using formats::testing::read_file;
using formats::testing::write_file;

constexpr int kKilled = 128 + SIGKILL;

struct Kill {
    Step step;
    int piece = 1;
};
// Every step, and the copy at its first and third piece (the file is over 3 MiB).
const Kill kKills[] = {
    {Step::TempCreated}, {Step::Copying, 1}, {Step::Copying, 3}, {Step::Synced},  {Step::Verified},
    {Step::Owned},       {Step::Guarded},    {Step::Committed},  {Step::Renamed}, {Step::Done}};

class CrashSafety : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        source_ = new formats::testing::TempDir;
        noise_flac(*source_ / "noise.flac", 40);
    }
    static void TearDownTestSuite() { delete source_; }

    static Bytes original() { return read_file(*source_ / "noise.flac"); }

    // The next rewrite in the folder: a title edit, which may well be refused (a file with an
    // ID3 tag), but clears the leftovers all the same.
    static void next_edit(const fs::path& file) {
        const FieldChange changes[] = {{"TITLE", {"Next"}, {}}};
        (void)write_metadata_guarded(file, changes, CoverEdit{CoverEdit::Keep{}}, std::nullopt, {});
    }

    // Kills the helper at every step of one rewrite from `before` to `after`.
    void kill_at_every_step(const Bytes& before, const Bytes& after,
                            const std::function<std::vector<std::string>(const fs::path&)>& args) {
        ASSERT_NE(before, after);
        const auto file = dir_ / "album" / "track.flac";
        fs::create_directories(file.parent_path());
        for (const auto& kill : kKills) {
            const std::string at = "step " + std::to_string(static_cast<int>(kill.step)) +
                                   " piece " + std::to_string(kill.piece);
            write_file(file, before);
            auto command = args(file);
            command.push_back(std::to_string(static_cast<int>(kill.step)));
            command.push_back(std::to_string(kill.piece));
            const auto outcome = run_helper(command);
            ASSERT_EQ(outcome.status, kKilled) << at << ": " << outcome.output;
            const Bytes now = read_file(file);
            if (kill.step < Step::Renamed) {
                EXPECT_TRUE(now == before) << at << ": the old file must stay";
            } else {
                EXPECT_TRUE(now == after) << at << ": the new file must be complete";
            }
            EXPECT_TRUE(decodes(file)) << at;
            age_temp_files(file.parent_path());
            next_edit(file);
            EXPECT_EQ(temp_files_with_content(file.parent_path()), std::vector<std::string>{})
                << at;
        }
    }

    static inline formats::testing::TempDir* source_ = nullptr;
    formats::testing::TempDir scratch_;
    fs::path dir_ = scratch_.path();
};

// What the rewrite makes of `before`, done in this process on a copy.
Bytes rewritten(const fs::path& scratch, const Bytes& before,
                const std::function<void(const fs::path&)>& rewrite) {
    const auto copy = scratch / "expected.flac";
    write_file(copy, before);
    rewrite(copy);
    return read_file(copy);
}

TEST_F(CrashSafety, TagEditKilledAtEveryStep) {
    const Bytes before = original();
    const Bytes after = rewritten(dir_, before, [](const fs::path& f) {
        const FieldChange changes[] = {{"TITLE", {"Killed"}, {}}};
        ASSERT_TRUE(write_metadata_guarded(f, changes, CoverEdit{CoverEdit::Keep{}}, {}, {}));
    });
    kill_at_every_step(before, after, [](const fs::path& f) {
        return std::vector<std::string>{"edit", f.string(), "Killed"};
    });
}

TEST_F(CrashSafety, Id3RemovalAndRestoreKilledAtEveryStep) {
    const Bytes prefix = id3_tag(300);
    const Bytes tagged = cat(prefix, original());
    std::string hash;
    const Bytes stripped = rewritten(dir_, tagged, [&](const fs::path& f) {
        auto done = strip_id3(f, {});
        ASSERT_TRUE(done);
        hash = done->written_hash;
    });
    kill_at_every_step(tagged, stripped, [](const fs::path& f) {
        return std::vector<std::string>{"strip", f.string()};
    });

    const auto prefix_file = dir_ / "prefix.bin";
    write_file(prefix_file, prefix);
    kill_at_every_step(stripped, tagged, [&](const fs::path& f) {
        return std::vector<std::string>{"restore-id3", f.string(), prefix_file.string(), hash};
    });
}

TEST_F(CrashSafety, EditsKilledAfterRandomDelays) {
    const Bytes before = original();
    const auto titled = [&](const char* title) {
        return rewritten(dir_, before, [&](const fs::path& f) {
            const FieldChange changes[] = {{"TITLE", {title}, {}}};
            ASSERT_TRUE(write_metadata_guarded(f, changes, CoverEdit{CoverEdit::Keep{}}, {}, {}));
        });
    };
    const Bytes a = titled("Loop A");
    const Bytes b = titled("Loop B");
    const auto file = dir_ / "loop" / "track.flac";
    fs::create_directories(file.parent_path());
    write_file(file, before);

    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(0, 60000);
    for (int round = 0; round < 25; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(QUILLET_TAGWRITE_HELPER, QUILLET_TAGWRITE_HELPER, "loop", file.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
        const Bytes now = read_file(file);
        EXPECT_TRUE(now == before || now == a || now == b) << "round " << round;
    }
    EXPECT_TRUE(decodes(file));
    age_temp_files(file.parent_path());
    next_edit(file);
    EXPECT_EQ(temp_files_with_content(file.parent_path()), std::vector<std::string>{});
}

// A catalogued track with the edits "Two" and "Three", and the file's bytes after each.
struct EditedTrack {
    scanner::testing::MusicLibrary music;
    fs::path file = music.music / "album" / "track.flac";
    std::int64_t id = 0;
    std::vector<Bytes> states;

    explicit EditedTrack(const Bytes& original) {
        fs::create_directories(file.parent_path());
        write_file(file, original);
        music.scan();
        id = music.track_id("album/track.flac");
        states.push_back(read_file(file));
        for (const char* title : {"Two", "Three"}) {
            const std::int64_t ids[] = {id};
            auto edited = edit_tags(music.library(), ids, {.title = title},
                                    CoverRequest::from(std::nullopt, false), false);
            EXPECT_TRUE(edited && edited->results[0].status == model::TagStatus::changed);
            states.push_back(read_file(file));
        }
    }

    // Runs the helper on this catalogue with `args` after the data folder, killed at `kill`.
    Outcome killed(std::vector<std::string> args, const Kill& kill) {
        args.insert(args.begin() + 1, (music.catalogue.folder.path() / "data").string());
        args.push_back(std::to_string(static_cast<int>(kill.step)));
        args.push_back(std::to_string(kill.piece));
        return run_helper(args);
    }

    // Each undo takes back exactly one edit, down to the original bytes, and then there is none
    // left: no backup row, no temporary file, the catalogue showing the original title.
    void undo_to_the_original(const std::string& at) {
        auto& library = music.library();
        EXPECT_TRUE(read_file(file) == states.back()) << at;
        EXPECT_TRUE(decodes(file)) << at;
        age_temp_files(file.parent_path());
        while (states.size() > 1) {
            states.pop_back();
            const auto undone = undo_tag_edit(library, id);
            ASSERT_TRUE(undone) << at << ": " << undone.error();
            EXPECT_TRUE(read_file(file) == states.back()) << at << ": " << states.size();
        }
        EXPECT_EQ(tagwriter::testing::refusal(undo_tag_edit(library, id)),
                  "there is no earlier tag edit to undo")
            << at;
        EXPECT_EQ(scanner::testing::query_integer(library, "SELECT count(*) FROM tag_backups"), 0)
            << at;
        EXPECT_EQ(scanner::testing::query(library, "SELECT title, mtime > 0 FROM tracks"),
                  (scanner::testing::Rows{{"track", "1"}}))
            << at;
        EXPECT_EQ(temp_files_with_content(file.parent_path()), std::vector<std::string>{}) << at;
    }
};

std::string where(const Kill& kill) {
    return "step " + std::to_string(static_cast<int>(kill.step)) + " piece " +
           std::to_string(kill.piece);
}

// An undo killed at any step leaves the file as the edit or as the undo left it. Once it reached
// the file it has taken its edit back; the next undos take back one edit each, down to the
// original file byte for byte.
TEST_F(CrashSafety, UndoKilledAtEveryStepThenUndoneToTheOriginal) {
    for (const auto& kill : kKills) {
        EditedTrack track(original());
        const auto outcome = track.killed({"undo", std::to_string(track.id)}, kill);
        ASSERT_EQ(outcome.status, kKilled) << where(kill) << ": " << outcome.output;
        if (kill.step >= Step::Renamed) track.states.pop_back();
        track.undo_to_the_original(where(kill));
    }
}

// A third edit killed at any step: before its rename it never happened (its row, saved at the
// commit step, takes nothing back), from the rename on it did and is the first to be taken back.
TEST_F(CrashSafety, EditKilledAtEveryStepThenUndoneToTheOriginal) {
    for (const auto& kill : kKills) {
        EditedTrack track(original());
        const auto outcome = track.killed({"edit-track", std::to_string(track.id), "Four"}, kill);
        ASSERT_EQ(outcome.status, kKilled) << where(kill) << ": " << outcome.output;
        if (kill.step >= Step::Renamed) {
            EXPECT_EQ(metaflac("--show-tag=TITLE", track.file), "TITLE=Four\n") << where(kill);
            track.states.push_back(read_file(track.file));
        }
        track.undo_to_the_original(where(kill));
    }
}

}  // namespace
}  // namespace quillet::tagwriter
