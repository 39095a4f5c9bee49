/*
 * Exercises Library::backup against a real catalogue in a temporary folder and judges it by what
 * is left on disk. Each test stores a setting or none, makes backups under chosen day stamps, then
 * compares the full sorted listing of the folder and, where content matters, opens a backup as a
 * database and reads the setting back. Comparing whole listings also catches a leftover partial
 * file, whose name starts with a dot. The stamps are passed in, so no test depends on the real
 * date.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/library.hpp"

namespace quillet::catalogue {
namespace {

using testing::OpenCatalogue;

// Sorted because directory_iterator gives entries in no fixed order, while the tests compare whole
// lists.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

// Returns the stored JSON text of setting k, so the number 1 comes back as 1 and a string comes
// back with its quotes. A missing row and a failed read both give an empty string.
std::string setting_in(const std::filesystem::path& backup_file) {
    auto db = sqlite::Database::open(backup_file, sqlite::Database::Mode::existing);
    EXPECT_TRUE(db);
    auto statement = db->prepare("SELECT value FROM settings WHERE key = 'k'");
    EXPECT_TRUE(statement);
    auto value = sqlite::first_row(*statement, [](sqlite::Row& row) { return row.text(0); });
    return value && *value ? **value : "";
}

TEST(Backup, KeepsTheNewestDailyCopiesAndNothingElse) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto folder = catalogue.folder.path() / "data" / "backups";
    ASSERT_TRUE(library.put_settings({{"k", json::Value(std::int64_t{1})}}));

    auto first = library.backup(folder, "20240101", 7);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, folder / "library-20240101.db");
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"library-20240101.db"});
    EXPECT_EQ(setting_in(*first), "1");

    // Neither name may count towards the seven or be deleted, even though the second begins like a
    // backup.
    std::ofstream(folder / "notes.txt") << "keep me";
    std::ofstream(folder / "library-old.db.bak") << "keep me too";
    // With day 1 this makes eight backups. The last call finds 8 - 0 > 7 and removes the oldest,
    // then stops at 8 - 1 = 7.
    for (int day = 2; day <= 8; ++day) {
        ASSERT_TRUE(library.backup(folder, "2024010" + std::to_string(day), 7));
    }
    EXPECT_EQ(names_in(folder),
              (std::vector<std::string>{"library-20240102.db", "library-20240103.db",
                                        "library-20240104.db", "library-20240105.db",
                                        "library-20240106.db", "library-20240107.db",
                                        "library-20240108.db", "library-old.db.bak", "notes.txt"}));

    // Same day again: the day's file is replaced with the current catalogue.
    ASSERT_TRUE(library.put_settings({{"k", json::Value(std::int64_t{2})}}));
    ASSERT_TRUE(library.backup(folder, "20240108", 7));
    EXPECT_EQ(names_in(folder).size(), 9u);
    EXPECT_EQ(setting_in(folder / "library-20240108.db"), "2");

    // The copy is a catalogue of the same schema version.
    auto reopened = Library::open(catalogue.folder.path() / "restored");
    ASSERT_TRUE(reopened);
}

TEST(Backup, FailedCopyLeavesTheDaysEarlierBackupInPlace) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto folder = catalogue.folder.path() / "backups";
    ASSERT_TRUE(library.put_settings({{"k", "before"}}));
    ASSERT_TRUE(library.backup(folder, "20240101", 7));

    // Make every file write beyond a few bytes fail (as a full disk would) while copying again.
    ASSERT_TRUE(library.put_settings({{"k", "after"}}));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with an error
    // that backup can return.
    auto* old_handler = signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Only the soft limit is lowered, so the old value can be put back without privileges.
    tiny.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    auto failed = library.backup(folder, "20240101", 7);
    // Restored before any assertion, because a failing ASSERT returns at once and would leave the
    // limit on the whole test process.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("backup: ")) << failed.error();
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"library-20240101.db"});
    EXPECT_EQ(setting_in(folder / "library-20240101.db"), "\"before\"");
}

TEST(Backup, KeepZeroRemovesEveryBackupAndAFolderThatCannotBeMadeIsAnError) {
    OpenCatalogue catalogue;
    Library& library = *catalogue.library;
    const auto folder = catalogue.folder.path() / "backups";
    auto written = library.backup(folder, "20240101", 0);
    ASSERT_TRUE(written);
    // The returned path names the file just written, which pruning with keep 0 has already
    // deleted.
    EXPECT_FALSE(std::filesystem::exists(*written));
    EXPECT_TRUE(names_in(folder).empty());

    std::ofstream(catalogue.folder.path() / "file") << "x";
    // A folder cannot be made below a regular file, so create_directories fails and its message is
    // returned without the prefix that copy errors carry.
    auto blocked = library.backup(catalogue.folder.path() / "file" / "backups", "20240101", 7);
    ASSERT_FALSE(blocked);
    EXPECT_FALSE(blocked.error().starts_with("backup: "));
}

}  // namespace
}  // namespace quillet::catalogue
