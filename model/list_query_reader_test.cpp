/*
 * Checks how a query string becomes a ListQuery and how its parameters are documented. The reading
 * tests cover every key, URL decoding, and absent, unknown or repeated keys. The failure table
 * fixes the exact error messages, including which error wins when a query has two. The last test
 * compares the generated parameter descriptions with literal JSON, so editing a description or
 * moving a table entry can require a change here.
 */
#include "model/list_query_reader.hpp"

#include <gtest/gtest.h>

#include "model/query_parameters.hpp"

namespace quillet::model {
namespace {

// Several values test the decoding. "%2B20" becomes "+20" and reads as 20, while the bare "+" in
// "Hard+Rock" becomes a space. "%2C" and a literal comma end up the same. An empty `sort=` is
// present with an empty string, not absent.
TEST(ListQueryReader, ReadsEveryKeyByItsType) {
    auto query = read_list_query(
        "offset=20&limit=%2B20&sort=&order=desc&sampleRate=96000%2C192000&bits=24&yearFrom=-5"
        "&yearTo=2000&genre=Hard+Rock,Jazz&label=%E6%BE%84&folder=a/b&artistId=7&albumId=8"
        "&tagsIncomplete=true&missing=year,label&availableOnly=false");
    // Stops the test before the dereferences below, which would be invalid on a failed read, and
    // prints the reader's message.
    ASSERT_TRUE(query.has_value()) << query.error();
    EXPECT_EQ(query->offset, 20);
    EXPECT_EQ(query->limit, 20);
    EXPECT_EQ(query->sort, "");
    EXPECT_EQ(query->order, "desc");
    EXPECT_EQ(query->sampleRate, "96000,192000");
    EXPECT_EQ(query->bits, "24");
    EXPECT_EQ(query->yearFrom, -5);
    EXPECT_EQ(query->yearTo, 2000);
    EXPECT_EQ(query->genre, "Hard Rock,Jazz");
    EXPECT_EQ(query->label, "澄");
    EXPECT_EQ(query->folder, "a/b");
    EXPECT_EQ(query->artistId, 7);
    EXPECT_EQ(query->albumId, 8);
    EXPECT_EQ(query->tagsIncomplete, true);
    EXPECT_EQ(query->missing, "year,label");
    EXPECT_EQ(query->availableOnly, false);
}

TEST(ListQueryReader, AbsentUnknownAndOddlyWrittenKeys) {
    auto empty = read_list_query("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->limit || empty->sort || empty->availableOnly || empty->genre);

    // Keys are case-sensitive, so "Limit" is unknown and does not clash with "limit". Repeating
    // the unknown "foo" is no error, and the empty pair between the two "&" is skipped.
    auto other = read_list_query("Limit=10&foo=1&foo=2&&limit=5000");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(other->limit, 5000);  // bounding it is the list operation's work

    // "%6C" is "l", which shows that keys are decoded before they are matched. A key with no "="
    // reads as an empty value.
    auto escaped_key = read_list_query("%6Cimit=3&sort");
    ASSERT_TRUE(escaped_key.has_value());
    EXPECT_EQ(escaped_key->limit, 3);
    EXPECT_EQ(escaped_key->sort, "");

    // A lone "%" or a bad escape stays as it is; bytes that are not UTF-8 become U+FFFD.
    auto raw = read_list_query("folder=50%25%zz%&label=%FF");
    // In the folder, "%25" decodes to "%", then "%zz" and the final "%" stay, giving "50%%zz%".
    // The label's single byte FF turns into the three bytes of U+FFFD.
    ASSERT_TRUE(raw.has_value());
    EXPECT_EQ(raw->folder, "50%%zz%");
    EXPECT_EQ(raw->label, "\xEF\xBF\xBD");
}

// The order of checks shows in some cases. "99999999999999999999x" overflows before the "x" is
// reached, so it is reported as too large. "limit=x&limit=6" fails on the first value before the
// repeat is seen. "%2020" decodes to a leading space, which is not skipped, and "%73ort" decodes
// to a second "sort".
TEST(ListQueryReader, Failures) {
    const struct {
        const char* query;
        const char* message;
    } cases[] = {
        {"limit=ten", "limit: invalid digit found in string"},
        {"limit=%2020", "limit: invalid digit found in string"},
        {"limit=1.5", "limit: invalid digit found in string"},
        {"offset=-", "offset: invalid digit found in string"},
        {"offset=+", "offset: invalid digit found in string"},
        {"limit=", "limit: cannot parse integer from empty string"},
        {"limit", "limit: cannot parse integer from empty string"},
        {"albumId=9223372036854775808", "albumId: number too large to fit in target type"},
        {"albumId=99999999999999999999x", "albumId: number too large to fit in target type"},
        {"yearFrom=-9223372036854775809", "yearFrom: number too small to fit in target type"},
        {"availableOnly=1", "availableOnly: provided string was not `true` or `false`"},
        {"availableOnly=TRUE", "availableOnly: provided string was not `true` or `false`"},
        {"limit=5&limit=6", "duplicate field `limit`"},
        {"limit=x&limit=6", "limit: invalid digit found in string"},
        {"genre=Jazz&genre=Blues", "duplicate field `genre`"},
        {"sort=a&%73ort=b", "duplicate field `sort`"},
    };
    for (const auto& c : cases) {
        auto query = read_list_query(c.query);
        ASSERT_FALSE(query.has_value()) << c.query;
        EXPECT_EQ(query.error(), c.message) << c.query;
    }
    // The smallest 64-bit value still reads, while the table above rejects the number one below
    // it, so the lower bound is exact.
    EXPECT_EQ(read_list_query("yearFrom=-9223372036854775808")->yearFrom,
              std::numeric_limits<std::int64_t>::min());
}

TEST(ListQueryReader, DocumentsItsParameters) {
    const json::SchemaJson parameters = list_query_parameters();
    // An ASSERT, because the checks below index up to parameter 15.
    ASSERT_EQ(parameters.size(), 16u);
    std::vector<std::string> names;
    for (const auto& parameter : parameters)
        names.push_back(parameter["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"offset", "limit", "sort", "order", "sampleRate",
                                               "bits", "yearFrom", "yearTo", "genre", "label",
                                               "folder", "artistId", "albumId", "tagsIncomplete",
                                               "missing", "availableOnly"}));
    // The offset entry has an empty description, and the JSON then leaves the key out.
    EXPECT_EQ(parameters[0].dump(), R"({"name":"offset","in":"query","required":false,)"
                                    R"("schema":{"type":"integer","format":"int64"}})");
    EXPECT_EQ(parameters[2].dump(),
              R"({"name":"sort","in":"query","description":"Albums: `title`, `artist`, `year`, )"
              R"(`added`. Tracks: `title`, `artist`, `album`,\n`year`, `added`, `duration`. )"
              R"(Artists: `name`, `albums`.","required":false,"schema":{"type":"string"}})");
    EXPECT_EQ(parameters[14]["description"],
              "Comma-separated fields that must be missing: `artwork`, `year`, `genre`, `label`,\n"
              "`composer`, `trackNo`. Several fields are OR-ed. Used to find what to complete.");
    EXPECT_EQ(parameters[15].dump(),
              R"({"name":"availableOnly","in":"query","description":"Hide unavailable tracks )"
              R"((default true).","required":false,"schema":{"type":"boolean"}})");
}

}  // namespace
}  // namespace quillet::model
