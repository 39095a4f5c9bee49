/*
 * Checks that the full-text index still finds every row written while its automatic merging is
 * off, and that the usual setting returns when the guard goes. The helpers read single integers
 * through the pool, including the setting itself from the index's config table.
 */
#include "server/catalogue/paused_search_merges.hpp"

#include <gtest/gtest.h>

#include <string>

#include "server/catalogue/catalogue_fixture.hpp"
#include "server/catalogue/statements.hpp"

namespace quillet::catalogue {

namespace {

std::int64_t integer(db::Pool& pool, const std::string& sql) {
    auto db = pool.read();
    auto value = fetch_integer(*db, sql);
    // The message is evaluated only when the check fails, so error() is not called on a good
    // value.
    EXPECT_TRUE(value) << sql << ": " << value.error().message;
    return value.value_or(-1);
}

std::int64_t automerge(db::Pool& pool) {
    return integer(pool, "SELECT v FROM tracks_fts_config WHERE k = 'automerge'");
}

// Each commit leaves a segment of its own; more of them than the index ever gathers before it
// merges them anyway.
TEST(PausedSearchMerges, RowsOfManyCommitsAreFoundAndTheUsualMergingComesBack) {
    catalogue::testing::TempFolder folder;
    auto pool = db::Pool::open(folder.path() / "library.db", 1);
    ASSERT_TRUE(pool) << pool.error().message;
    constexpr int kCommits = 40;
    {
        // The inner scope ends the guard before the setting is checked again; its destructor
        // writes through the same pool.
        PausedSearchMerges paused(*pool);
        EXPECT_EQ(automerge(*pool), 0);
        for (int i = 1; i <= kCommits; ++i) {
            auto db = pool->write();
            ASSERT_TRUE(execute(*db,
                                "INSERT INTO tracks_fts (rowid, title, artist, album, composer) "
                                "VALUES (?, ?, 'Artist', 'Album', '')",
                                static_cast<std::int64_t>(i), "Song number " + std::to_string(i)));
        }
    }
    EXPECT_EQ(automerge(*pool), 4);
    EXPECT_EQ(
        integer(*pool, "SELECT count(*) FROM tracks_fts WHERE tracks_fts MATCH '\"song numb\"'"),
        kCommits);
    // With 40 rows, only \"Song number 17\" contains this phrase.
    EXPECT_EQ(integer(*pool, "SELECT rowid FROM tracks_fts WHERE tracks_fts MATCH '\"number 17\"'"),
              17);
}

}  // namespace
}  // namespace quillet::catalogue
