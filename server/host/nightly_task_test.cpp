#include "server/host/nightly_task.hpp"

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

}  // namespace
}  // namespace quillet::host
