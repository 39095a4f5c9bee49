/*
 * Exercises connections, statements, the statement cache and transactions against real in-memory
 * SQLite databases. Each test opens its own through memory(), so no table carries over from one to
 * another. ASSERT guards the results that later lines dereference, and EXPECT the values being
 * compared.
 */
#include "lib/sqlite/database.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "lib/sqlite/statement_cache.hpp"

namespace quillet::sqlite {
namespace {

Database memory() {
    // SQLite gives each connection to ":memory:" a private database, gone when the connection
    // closes.
    auto db = Database::open(":memory:", Database::Mode::create);
    // EXPECT, because ASSERT returns from the function without a value and so does not compile in
    // one that returns a Database.
    EXPECT_TRUE(db.has_value());
    return std::move(*db);
}

TEST(Database, BindsAndReadsEveryKindOfValue) {
    Database db = memory();
    ASSERT_TRUE(db.exec("CREATE TABLE t (i INTEGER, r REAL, s TEXT, b BLOB, n INTEGER)"));
    auto insert = db.prepare("INSERT INTO t VALUES (?, ?, ?, ?, ?)");
    ASSERT_TRUE(insert);
    const std::vector<std::uint8_t> empty;
    // The integer needs more than 32 bits, 0.25 is exact in binary and so compares equal, and the
    // text holds a two-byte UTF-8 character. The empty vector may have a null data pointer, which
    // SQLite would bind as NULL if it were passed on as it is.
    ASSERT_TRUE(insert->bind_all(std::int64_t{1} << 62, 0.25, std::string("caf\xc3\xa9"),
                                 std::span<const std::uint8_t>(empty), std::nullopt));
    ASSERT_TRUE(insert->run());

    auto select = db.prepare("SELECT i, r, s, b, n FROM t");
    ASSERT_TRUE(select);
    // Compared with true because a step that succeeds without finding a row also counts as a
    // success; a bare ASSERT_TRUE would accept it.
    ASSERT_EQ(select->step(), true);
    Row row = select->row();
    EXPECT_EQ(row.integer(0), std::int64_t{1} << 62);
    EXPECT_EQ(row.optional_real(1), 0.25);
    EXPECT_EQ(row.text(2), "caf\xc3\xa9");
    // An empty blob stays a blob, not NULL.
    EXPECT_EQ(row.type(3), ColumnType::blob);
    EXPECT_TRUE(row.blob(3).empty());
    EXPECT_EQ(row.optional_integer(4), std::nullopt);
    EXPECT_TRUE(row.status());
    EXPECT_EQ(select->step(), false);
}

TEST(Database, ColumnOfTheWrongTypeIsAnErrorNotAGuess) {
    Database db = memory();
    auto select = db.prepare("SELECT 'abc', NULL, 1.5");
    ASSERT_TRUE(select);
    ASSERT_EQ(select->step(), true);

    const struct {
        const char* name;
        std::function<void(Row&)> read;
    } cases[] = {
        {"text as integer", [](Row& r) { (void)r.integer(0); }},
        {"null as integer", [](Row& r) { (void)r.integer(1); }},
        {"null as text", [](Row& r) { (void)r.text(1); }},
        {"real as integer", [](Row& r) { (void)r.optional_integer(2); }},
        {"text as blob", [](Row& r) { (void)r.blob(0); }},
    };
    for (const auto& c : cases) {
        // A new Row for each case: a failed read is remembered in the row's status, and one case's
        // mismatch must not satisfy the next.
        Row row = select->row();
        c.read(row);
        ASSERT_FALSE(row.status()) << c.name;
        EXPECT_EQ(row.status().error().code, SQLITE_MISMATCH) << c.name;
    }
}

TEST(Database, ErrorsCarrySqlitesOwnMessage) {
    Database db = memory();
    auto bad = db.prepare("SELEC 1");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().message.find("syntax error"), std::string::npos);

    ASSERT_TRUE(db.exec("CREATE TABLE u (x INTEGER NOT NULL)"));
    // Preparing succeeds, as SQLite checks the constraint only when the statement runs.
    auto insert = db.prepare("INSERT INTO u VALUES (NULL)");
    ASSERT_TRUE(insert);
    auto ran = insert->run();
    ASSERT_FALSE(ran);
    // The extended code (1299), not the plain SQLITE_CONSTRAINT (19); Database::open turns
    // extended codes on.
    EXPECT_EQ(ran.error().code, SQLITE_CONSTRAINT_NOTNULL);
    EXPECT_EQ(ran.error().message, "NOT NULL constraint failed: u.x");
}

TEST(Database, CachedStatementsAreReusedResetAndNeverShared) {
    Database db = memory();
    ASSERT_TRUE(db.exec("CREATE TABLE v (x INTEGER); INSERT INTO v VALUES (1), (2), (3)"));
    sqlite3_stmt* first = nullptr;
    {
        auto stmt = db.cached("SELECT x FROM v WHERE x >= ? ORDER BY x");
        ASSERT_TRUE(stmt);
        // With 2 bound the query has two rows, 2 and 3, so after one step the statement goes back
        // in the middle of its result and with its binding set.
        ASSERT_TRUE((*stmt)->bind(1, 2));
        ASSERT_EQ((*stmt)->step(), true);
        first = (*stmt)->handle();
        // The same text while the first loan is out gets its own statement.
        auto nested = db.cached("SELECT x FROM v WHERE x >= ? ORDER BY x");
        ASSERT_TRUE(nested);
        // Sharing one handle would let the inner loan rebind or reset the query the outer one is
        // still stepping through.
        EXPECT_NE((*nested)->handle(), first);
    }
    // Both loans ended with the block above, so the cache now holds statements for this text.
    auto again = db.cached("SELECT x FROM v WHERE x >= ? ORDER BY x");
    ASSERT_TRUE(again);
    // Back from the cache: reset, and its binding dropped (NULL matches nothing).
    EXPECT_EQ((*again)->step(), false);
}

TEST(StatementCache, DropsTheLeastRecentlyUsedStatement) {
    Database db = memory();
    // Declared after db, so the statements it holds are finalised before the connection closes.
    StatementCache cache(2);
    for (const char* sql : {"SELECT 1", "SELECT 2", "SELECT 3"}) {
        auto stmt = db.prepare(sql);
        ASSERT_TRUE(stmt);
        // The third return exceeds the capacity of 2 and pushes out "SELECT 1", the one returned
        // longest ago.
        cache.give_back(sql, std::move(*stmt));
    }
    EXPECT_EQ(cache.size(), 2u);
    // A miss is a Statement with a null handle, not an error.
    EXPECT_EQ(cache.take("SELECT 1").handle(), nullptr);
    EXPECT_NE(cache.take("SELECT 3").handle(), nullptr);
    // A hit leaves the cache: two were held, and taking "SELECT 3" leaves one.
    EXPECT_EQ(cache.size(), 1u);
}

TEST(Transaction, RollsBackUnlessCommitted) {
    Database db = memory();
    ASSERT_TRUE(db.exec("CREATE TABLE w (x INTEGER)"));
    {
        auto tx = Transaction::begin(db);
        ASSERT_TRUE(tx);
        // Never committed, so the transaction's destructor rolls this row back at the end of the
        // block.
        ASSERT_TRUE(db.exec("INSERT INTO w VALUES (1)"));
    }
    {
        auto tx = Transaction::begin(db);
        ASSERT_TRUE(tx);
        ASSERT_TRUE(db.exec("INSERT INTO w VALUES (2)"));
        // A successful commit detaches the transaction from the connection, and its destructor
        // then does nothing.
        ASSERT_TRUE(tx->commit());
    }
    // Joins the values instead of counting them, so the result shows which row survived: "1,2"
    // would mean that the rollback did not happen.
    auto count = db.prepare("SELECT group_concat(x) FROM w");
    ASSERT_TRUE(count);
    ASSERT_EQ(count->step(), true);
    Row row = count->row();
    EXPECT_EQ(row.text(0), "2");
    EXPECT_FALSE(db.in_transaction());
}

}  // namespace
}  // namespace quillet::sqlite
