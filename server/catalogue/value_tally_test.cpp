/*
 * Holds the in-program ordering and counting of column values to what SQLite does with the same
 * values. The first test takes its expected signs from the database: it selects two literals and
 * their comparison, reads the literals back as StoredValue and requires compare() to agree in both
 * directions. The second needs no database: it feeds hand-built values to a ValueTally and checks
 * the merged groups, their counts and their ascending order.
 */
#include "server/catalogue/value_tally.hpp"

#include <gtest/gtest.h>

#include "server/catalogue/catalogue_fixture.hpp"

namespace quillet::catalogue::query {
namespace {

using testing::OpenCatalogue;

// Each pair is compared by the database (the sign of "a < b" minus "a > b" under the collation,
// with the values bound as stored) and by compare(); both must agree.
TEST(StoredValueOrder, AgreesWithTheDatabase) {
    // SQL literals, pasted into the query as they stand. 9007199254740993 is 2^53 + 1, which a
    // double cannot hold, so comparing through doubles would wrongly call it equal to
    // 9007199254740992.0. '_' (0x5F) is above 'A' (0x41) in byte order but below the folded 'a'
    // (0x61), which tells folding to lower case from folding to upper.
    const struct {
        const char* a;
        const char* b;
    } pairs[] = {
        {"NULL", "0"},
        {"NULL", "NULL"},
        {"1", "1.0"},
        {"2", "1.5"},
        {"9223372036854775807", "9223372036854775808.0"},
        {"-9223372036854775808", "-9223372036854775808.0"},
        {"9007199254740993", "9007199254740992.0"},
        {"99999", "'1'"},
        {"'b'", "'B'"},
        {"'ab'", "'abc'"},
        {"'Ab'", "'aB'"},
        {"'é'", "'z'"},
        {"'zzz'", "X'00'"},
        {"X'01'", "X'0100'"},
        {"CAST(X'41004200' AS TEXT)", "CAST(X'41004300' AS TEXT)"},
        {"CAST(X'610062' AS TEXT)", "CAST(X'41' AS TEXT)"},
        {"'['", "'a'"},
        {"'_'", "'A'"},
    };
    OpenCatalogue c;
    auto db = c.library->pool().read();
    for (const auto& pair : pairs) {
        for (const Collation collation : {Collation::binary, Collation::nocase}) {
            const std::string coll = collation == Collation::nocase ? "NOCASE" : "BINARY";
            // COLLATE binds to the operand before it, here b, and an explicit collation on one
            // operand governs the whole comparison.
            const std::string sql = std::string("SELECT a, b, (a < b COLLATE ") + coll +
                                    ") - (a > b COLLATE " + coll + ") FROM (SELECT " + pair.a +
                                    " AS a, " + pair.b + " AS b)";
            auto statement = db->prepare(sql);
            ASSERT_TRUE(statement) << sql;
            auto row = sqlite::first_row(*statement, [](sqlite::Row& r) {
                return std::tuple(StoredValue::read(r, 0), StoredValue::read(r, 1),
                                  r.type(2) == sqlite::ColumnType::null ? 0 : r.integer(2));
            });
            ASSERT_TRUE(row && *row) << sql;
            // The database's sign is the reverse of compare()'s: 2 against 1.5 gives 0 - 1 = -1
            // there, so 1 is expected.
            const auto& [a, b, database] = **row;
            // The database answers null (0 here) for a comparison with null; order puts it first.
            const int expected = a.is_null() || b.is_null()
                                     ? (a.is_null() ? 0 : 1) - (b.is_null() ? 0 : 1)
                                     : -static_cast<int>(database);
            EXPECT_EQ(compare(a, b, collation), expected) << sql;
            EXPECT_EQ(compare(b, a, collation), -expected) << sql;
        }
    }
}

TEST(ValueTally, GroupsAsTheDatabaseGroupsAndOrdersAscending) {
    // The helpers set just the type and its own field; equality compares the unused fields too, so
    // those must keep their defaults.
    const auto integer = [](std::int64_t v) {
        StoredValue value;
        value.type = sqlite::ColumnType::integer;
        value.integer = v;
        return value;
    };
    const auto real = [](double v) {
        StoredValue value;
        value.type = sqlite::ColumnType::real;
        value.real = v;
        return value;
    };
    const auto text = [](std::string v) {
        StoredValue value;
        value.type = sqlite::ColumnType::text;
        value.bytes = std::move(v);
        return value;
    };
    ValueTally binary;
    // The integer 3 comes back after other values, so its later count must join the earlier one.
    for (const auto& value : {integer(3), integer(3), real(3.0), text("b"), text("B"), integer(3),
                              text("b"), real(2.5), StoredValue{}}) {
        binary.add(value);
    }
    binary.add(text("B"), 4);
    const auto groups = binary.groups();
    ASSERT_EQ(groups.size(), 5u);
    EXPECT_TRUE(groups[0].first.is_null());
    EXPECT_EQ(groups[1], std::pair(real(2.5), std::int64_t{1}));
    // Either 3 or 3.0 may stand for the group, so its value is not checked.
    EXPECT_EQ(groups[2].second, 4);  // 3 and 3.0 are one group
    EXPECT_EQ(groups[3], std::pair(text("B"), std::int64_t{5}));
    EXPECT_EQ(groups[4], std::pair(text("b"), std::int64_t{2}));

    ValueTally nocase(Collation::nocase);
    for (const auto& value : {text("jazz"), text("Blues"), text("JAZZ"), text("blues")})
        nocase.add(value);
    const auto folded = nocase.groups();
    ASSERT_EQ(folded.size(), 2u);
    // Which spelling represents a folded group is left open.
    EXPECT_TRUE(folded[0].first.bytes == "Blues" || folded[0].first.bytes == "blues");
    EXPECT_EQ(folded[0].second, 2);
    EXPECT_TRUE(folded[1].first.bytes == "jazz" || folded[1].first.bytes == "JAZZ");
    EXPECT_EQ(folded[1].second, 2);
}

}  // namespace
}  // namespace quillet::catalogue::query
