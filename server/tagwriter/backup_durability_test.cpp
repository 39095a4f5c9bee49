#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "server/scanner/music_fixture.hpp"
#include "server/tagwriter/tag_edits.hpp"
#include "server/tagwriter/write_fixture.hpp"

// The undo backup of a rewrite is on the disk before the new file replaces the old one: the
// catalogue's usual synchronisation leaves a commit in the write-ahead log unsynced until a
// checkpoint, and a power cut right after the rename could then keep the new tags and lose the row
// that undoes them. So is the record that an undo has begun, before the undo's rename. The rewrite
// runs in the helper program under strace, which lists its syncs and renames in order.
namespace quillet::tagwriter {
namespace {

namespace fs = std::filesystem;
using formats::testing::Bytes;

// The lines of the trace that sync a file or rename one, in order.
std::vector<std::string> trace_lines(const fs::path& trace) {
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool syncs(const std::string& line, std::string_view what) {
    return (line.find("fsync(") != std::string::npos ||
            line.find("fdatasync(") != std::string::npos) &&
           line.find(what) != std::string::npos;
}

TEST(BackupDurability, TheUndoRowIsSyncedBeforeTheRename) {
    if (std::system("strace -f -qq -o /dev/null true 2>/dev/null") != 0) {
        GTEST_SKIP() << "strace cannot trace here";
    }
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool with_id3;
        bool undo;  // of an edit made before; its record comes before the copy
    } cases[] = {
        {"tag edit", {"edit-track", "", "1", "New"}, false, false},
        {"ID3 repair", {"repair-track", "", "1"}, true, false},
        {"tag undo", {"undo", "", "1"}, false, true},
    };
    for (const auto& c : cases) {
        scanner::testing::MusicLibrary music;
        const auto file = music.music / "A" / "1.flac";
        scanner::testing::write_flac(file, {{"TITLE", "Old"}});
        if (c.with_id3) {
            formats::testing::write_file(
                file, testing::cat(testing::id3_tag(100), formats::testing::read_file(file)));
        }
        music.scan();
        ASSERT_EQ(music.track_id("A/1.flac"), 1) << c.name;
        if (c.undo) {
            const std::int64_t ids[] = {1};
            ASSERT_TRUE(edit_tags(music.library(), ids, {.title = "New"},
                                  CoverRequest::from(std::nullopt, false), false));
        }
        const auto trace = music.catalogue.folder.path() / "trace";
        auto args = c.args;
        args[1] = (music.catalogue.folder.path() / "data").string();
        const auto outcome = testing::run_helper(
            args, false,
            {"strace", "-f", "-y", "-qq", "-e", "trace=fsync,fdatasync,rename,renameat,renameat2",
             "-o", trace.string()});
        ASSERT_EQ(outcome.status, 0) << c.name << ": " << outcome.output;

        const auto lines = trace_lines(trace);
        std::size_t copy_synced = lines.size();
        std::size_t log_synced = lines.size();
        std::size_t renamed = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (syncs(lines[i], ".quillet-tmp-")) copy_synced = i;
            if (syncs(lines[i], "library.db-wal>") && (c.undo ? log_synced == lines.size() : true))
                log_synced = i;
            if (lines[i].find("rename") != std::string::npos &&
                lines[i].find(".quillet-tmp-") != std::string::npos) {
                renamed = i;
                break;
            }
        }
        ASSERT_LT(renamed, lines.size()) << c.name << ": no rename in the trace";
        ASSERT_LT(copy_synced, renamed) << c.name;
        if (c.undo) {
            // The undo's record reaches the disk before it starts the copy.
            EXPECT_LT(log_synced, copy_synced)
                << c.name << ": the write-ahead log is not synced before the copy";
            continue;
        }
        // The row is written after the copy is complete and synced, and reaches the disk before
        // the rename.
        EXPECT_TRUE(log_synced > copy_synced && log_synced < renamed)
            << c.name << ": the write-ahead log is not synced between the copy and the rename";
    }
}

}  // namespace
}  // namespace quillet::tagwriter
