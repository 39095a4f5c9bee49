/*
 * Checks that the background thread copies committed pages into the database file, and that the
 * writer's checkpoint threshold is raised only while the object lives. The size of the database
 * file is the evidence: commits go to the log first, and the file grows when a checkpoint copies
 * them.
 */
#include "server/catalogue/background_checkpoints.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {

namespace {

namespace fs = std::filesystem;

// The threshold belongs to a connection, so it is read on the writer's own. On failure -1
// satisfies neither comparison made below.
std::int64_t writer_threshold(db::Pool& pool) {
    auto db = pool.write();
    auto pages = fetch_integer(*db, "PRAGMA wal_autocheckpoint");
    EXPECT_TRUE(pages) << pages.error().message;
    return pages.value_or(-1);
}

// A catalogue with one table of blobs and an empty log.
class BlobCatalogue : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(pool) << pool.error().message;
        auto db = pool->write();
        ASSERT_TRUE(db->exec("CREATE TABLE blobs (data BLOB)"));
        // Moves the new table into the file and empties the log, so later growth comes from the
        // tests' blobs alone.
        ASSERT_TRUE(db->exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

    // Declared in the order of need and destroyed in reverse: the pool closes before its folder
    // goes.
    catalogue::testing::TempFolder folder;
    fs::path path = folder.path() / "library.db";
    db::Result<db::Pool> pool = db::Pool::open(path, 2);
};

// Commits far below any threshold of the writer reach the database file all the same: only the
// background can have copied them there.
TEST_F(BlobCatalogue, CheckpointsCopyCommittedPagesIntoTheDatabaseFileBesideTheWriter) {
    const auto size_before = fs::file_size(path);
    constexpr std::uintmax_t kBlobBytes = 200'000;  // about 50 pages a commit
    {
        BackgroundCheckpoints checkpoints(*pool);
        // With pages of 4096 bytes the raised threshold is 40 MiB / 4096 = 10240 pages.
        EXPECT_GT(writer_threshold(*pool), 1000);
        for (int i = 0; i < BackgroundCheckpoints::kCommitsPerCheckpoint; ++i) {
            auto db = pool->write();
            ASSERT_TRUE(execute(*db, "INSERT INTO blobs VALUES (randomblob(?))",
                                static_cast<std::int64_t>(kBlobBytes)));
            // Reported after the insert has committed by itself; the eighth report wakes the
            // thread.
            checkpoints.committed();
        }
        // The copy happens on another thread, so the test polls. The 20 seconds are spent only if
        // it never arrives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const auto copied = size_before + BackgroundCheckpoints::kCommitsPerCheckpoint * kBlobBytes;
        while (fs::file_size(path) < copied && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GE(fs::file_size(path), copied);
    }
    // The destructor has joined the thread and restored the threshold by now.
    EXPECT_EQ(writer_threshold(*pool), 1000);
}

TEST_F(BlobCatalogue, FewerCommitsThanACheckpointLeaveTheLogAlone) {
    const auto size_before = fs::file_size(path);
    {
        BackgroundCheckpoints checkpoints(*pool);
        // Declared after `checkpoints`, so the writer is given back before the destructor asks the
        // pool for it.
        auto db = pool->write();
        ASSERT_TRUE(db->exec("INSERT INTO blobs VALUES (randomblob(200000))"));
        checkpoints.committed();
    }
    // One commit of eight leaves the thread waiting, and stopping it runs no final checkpoint.
    EXPECT_EQ(fs::file_size(path), size_before);
    EXPECT_EQ(writer_threshold(*pool), 1000);
}

// Dropped while a checkpoint copies (most runs catch it in the middle), the catalogue stays whole
// and every commit stays readable.
TEST_F(BlobCatalogue, StoppingCheckpointsInTheMiddleOfOneLosesNothing) {
    constexpr std::int64_t kBlobBytes = 2'000'000;
    for (int round = 0; round < 3; ++round) {
        BackgroundCheckpoints checkpoints(*pool);
        for (int i = 0; i < BackgroundCheckpoints::kCommitsPerCheckpoint; ++i) {
            auto db = pool->write();
            ASSERT_TRUE(execute(*db, "INSERT INTO blobs VALUES (randomblob(?))", kBlobBytes));
            checkpoints.committed();
        }
        // Waits 0, 2 and 4 milliseconds, so the destructor meets the checkpoint at different
        // points.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * round));
    }
    auto db = pool->read();
    auto check = db->prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check);
    auto verdict = sqlite::first_row(*check, [](sqlite::Row& row) { return row.text(0); });
    // The outer value says the query ran, the inner one that it gave a row.
    ASSERT_TRUE(verdict && *verdict);
    EXPECT_EQ(**verdict, "ok");
    auto total = fetch_integer(*db, "SELECT sum(length(data)) FROM blobs");
    ASSERT_TRUE(total);
    // 3 rounds of 8 commits of 2,000,000 bytes: 48,000,000.
    EXPECT_EQ(*total, 3 * BackgroundCheckpoints::kCommitsPerCheckpoint * kBlobBytes);
}

}  // namespace
}  // namespace quillet::catalogue
