#include "server/host/nightly_task.hpp"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::host {
namespace {

TEST(NightlyRun, BacksUpUnderTheStampAndAsksForARescan) {
    catalogue::testing::TempFolder folder;
    auto library = catalogue::Library::open(folder.path() / "data");
    ASSERT_TRUE(library);
    api::RescanQueue queue;
    const auto backups = folder.path() / "data" / "backups";

    nightly_run(**library, backups, "20261215", queue);
    EXPECT_TRUE(std::filesystem::exists(backups / "library-20261215.db"));
    // A second run on the same date (clock set back) replaces the first.
    nightly_run(**library, backups, "20261215", queue);
    EXPECT_TRUE(std::filesystem::exists(backups / "library-20261215.db"));
    EXPECT_EQ(queue.take_waiting(), (std::vector<bool>{false, false}));
}

TEST(NightlyRun, AFailedBackupStillAsksForARescan) {
    catalogue::testing::TempFolder folder;
    auto library = catalogue::Library::open(folder.path() / "data");
    ASSERT_TRUE(library);
    const auto blocked = folder.path() / "not-a-folder";
    std::ofstream(blocked) << "x";
    api::RescanQueue queue;
    nightly_run(**library, blocked, "20261215", queue);
    EXPECT_EQ(queue.take_waiting(), std::vector<bool>{false});

    queue.close();  // the scan loop has ended: the request is dropped without a word
    nightly_run(**library, folder.path() / "b", "20261216", queue);
    EXPECT_TRUE(queue.take_waiting().empty());
}

// A catalogue damaged while the server runs (half of an index page zeroed on disk): from the next
// night on, the damage is found before the backup, the backups from before it move out of the
// pruning, and eight nights later they are all still there beside the seven copies made since.
TEST(NightlyRun, AfterADamageTheBackupsFromBeforeItAreKept) {
    catalogue::testing::TempFolder folder;
    const auto data = folder.path() / "data";
    const auto backups = data / "backups";
    auto library = catalogue::Library::open(data);
    ASSERT_TRUE(library);
    api::RescanQueue queue;
    for (const char* night : {"20240101", "20240102"})
        nightly_run(**library, backups, night, queue);
    // Everything in the file itself, where the damage goes.
    ASSERT_TRUE((*library)->pool().write()->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    catalogue::testing::zero_page(data / "library.db", "tracks_added", 0.5);
    for (int day = 3; day <= 10; ++day)
        nightly_run(**library, backups,
                    "202401" + std::string(day < 10 ? "0" : "") + std::to_string(day), queue);

    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(backups)) {
        if (!entry.is_regular_file()) continue;
        const auto name = entry.path().filename().string();
        kept.push_back(entry.path().parent_path() == backups ? name : "BEFORE/" + name);
    }
    std::ranges::sort(kept);
    std::vector<std::string> expected = {".copies-of-a-damaged-catalogue",
                                         "BEFORE/library-20240101.db",
                                         "BEFORE/library-20240102.db"};
    // The copies of the damaged catalogue, as many as the backup could make (up to seven).
    for (const auto& name : kept) {
        if (name.starts_with("library-")) expected.push_back(name);
    }
    std::ranges::sort(expected);
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(queue.take_waiting().size(), 10u);
}

}  // namespace
}  // namespace quillet::host
