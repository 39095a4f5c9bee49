/*
 * Reads query strings through the field tables of the query records and checks the values and the
 * failure texts. The first test covers decoding and each value type; the second lists refused
 * queries, with failure() turning a result into text that a table can compare.
 */
#include "model/query_records.hpp"

#include <gtest/gtest.h>

namespace quillet::model {
namespace {

TEST(QueryRecords, ReadValuesOfEachType) {
    // A plus decodes to a space, whereas %2B below decodes to a plus sign. Negative limits are
    // read as they are.
    auto search = read_query<SearchQuery>("q=a+b&limit=-3");
    ASSERT_TRUE(search) << search.error();
    EXPECT_EQ(search->q, "a b");
    EXPECT_EQ(search->limit, -3);
    EXPECT_EQ(read_query<SearchQuery>("q=a%2Bb")->q, "a+b");
    // "q=" counts as present with empty text, so the required key is satisfied.
    auto empty_q = read_query<SearchQuery>("q=");
    ASSERT_TRUE(empty_q);
    EXPECT_EQ(empty_q->q, "");
    EXPECT_FALSE(empty_q->limit);

    // Keys match by case, so LANG is unknown and skipped like x, and does not collide with lang.
    // %2B2 decodes to +2, which is read as 2.
    auto feed = read_query<FeedQuery>("LANG=zh-Hant&lang=en&x=1&page=%2B2");
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->lang, "en");
    EXPECT_EQ(feed->page, 2);

    EXPECT_EQ(read_query<ArtworkQuery>("size=4294967295")->size, 4294967295u);
    EXPECT_EQ(read_query<AboutQuery>("refresh=true")->refresh, true);
    EXPECT_EQ(read_query<RescanQuery>("full=false")->full, false);
    EXPECT_FALSE(read_query<RescanQuery>("")->full);
    auto admin = read_query<AdminAlbumsQuery>("issue=&q=x&offset=-5&limit=1000");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->issue, "");
    EXPECT_EQ(admin->q, "x");
    EXPECT_EQ(admin->offset, -5);
    EXPECT_EQ(admin->limit, 1000);
    EXPECT_EQ(read_query<LangQuery>("lang=zh")->lang, "zh");
}

// Returns "(read)" for an accepted query, so a case that is wrongly accepted shows up as a
// mismatch.
template <class R>
std::string failure(std::string_view query) {
    auto read = read_query<R>(query);
    return read ? std::string("(read)") : read.error();
}

TEST(QueryRecords, RefusedQueryStrings) {
    // The two long page numbers lie one step outside the int64 range, one on each side. A repeated
    // key is noticed only after its first value was read, so "offset=x&offset=y" reports the bad
    // digit and not the duplicate.
    const struct {
        std::string got;
        const char* message;
    } cases[] = {
        {failure<SearchQuery>(""), "missing field `q`"},
        {failure<SearchQuery>("limit=5"), "missing field `q`"},
        {failure<SearchQuery>("q=a&limit=x&q=b"), "limit: invalid digit found in string"},
        {failure<FeedQuery>("page=abc"), "page: invalid digit found in string"},
        {failure<FeedQuery>("page="), "page: cannot parse integer from empty string"},
        {failure<FeedQuery>("page=-"), "page: invalid digit found in string"},
        {failure<FeedQuery>("page=9223372036854775808"),
         "page: number too large to fit in target type"},
        {failure<FeedQuery>("page=-9223372036854775809"),
         "page: number too small to fit in target type"},
        {failure<RescanQuery>("full=1"), "full: provided string was not `true` or `false`"},
        {failure<RescanQuery>("full=True"), "full: provided string was not `true` or `false`"},
        {failure<RescanQuery>("full"), "full: provided string was not `true` or `false`"},
        {failure<ArtworkQuery>("size=-600"), "size: invalid digit found in string"},
        {failure<ArtworkQuery>("size=4294967296"), "size: number too large to fit in target type"},
        {failure<ArtworkQuery>("size=1%2E5"), "size: invalid digit found in string"},
        {failure<AdminAlbumsQuery>("limit=10&limit=20"), "duplicate field `limit`"},
        // The first failure wins, even before a missing required key.
        {failure<AdminAlbumsQuery>("offset=x&offset=y"), "offset: invalid digit found in string"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.message);
}

}  // namespace
}  // namespace quillet::model
