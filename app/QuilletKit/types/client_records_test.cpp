/*
 * Checks the small client records and enumerations: the query items a list request produces, the
 * JSON of a tag edit, the reading of settings values of mixed kinds, and the texts of the
 * enumerations. A recurring point is the difference between a field that is not set and one set to
 * an empty text, which counts as a value.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/QuilletKit/types/any_codable_value.hpp"
#include "app/QuilletKit/types/client_enums.hpp"
#include "app/QuilletKit/types/coding.hpp"
#include "app/QuilletKit/types/list_query.hpp"
#include "app/QuilletKit/types/tag_edit_fields.hpp"

namespace quillet::kit {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Items are compared as an ordered list, so moving one fails the test even when the contents are
// the same. Offset and limit are present even in a default query.
TEST(ListQuery, ItemsComeInTheirFixedOrder) {
    EXPECT_EQ(ListQuery{}.items(), (Pairs{{"offset", "0"}, {"limit", "200"}}));

    ListQuery sorted;
    sorted.sort = "year";
    sorted.descending = true;
    EXPECT_EQ(sorted.items(),
              (Pairs{{"offset", "0"}, {"limit", "200"}, {"sort", "year"}, {"order", "desc"}}));
    sorted.descending = false;
    // Ascending order is not written out: only offset, limit and sort remain.
    EXPECT_EQ(sorted.items().size(), 3u);

    ListQuery full;
    // A negative offset is written as given, not raised to 0.
    full.offset = -5;
    full.limit = 50;
    full.sampleRates = {96000, 192000};
    full.bits = {24};
    // Several values share one item, joined by a comma without a space. The comma inside "Rock,
    // Classic" is kept as it is, which gives "Rock, Classic,Jazz".
    full.genres = {"Rock, Classic", "Jazz"};
    full.labels = {"ECM"};
    full.yearFrom = 1990;
    full.yearTo = 1999;
    full.folder = "";
    full.artistId = 4;
    full.albumId = 9;
    EXPECT_EQ(full.items(), (Pairs{{"offset", "-5"},
                                   {"limit", "50"},
                                   {"sampleRate", "96000,192000"},
                                   {"bits", "24"},
                                   {"genre", "Rock, Classic,Jazz"},
                                   {"label", "ECM"},
                                   {"yearFrom", "1990"},
                                   {"yearTo", "1999"},
                                   {"folder", ""},
                                   {"artistId", "4"},
                                   {"albumId", "9"}}));
}

// Artist, album, sorting and offset do not count as filters, though they do change the items sent.
TEST(ListQuery, FilteredOnlyByFilters) {
    ListQuery query;
    query.artistId = 3;
    query.albumId = 4;
    query.sort = "title";
    query.offset = 200;
    EXPECT_FALSE(query.isFiltered());
    // An empty folder is still a set folder, so it filters.
    query.folder = "";
    EXPECT_TRUE(query.isFiltered());
    ListQuery years;
    years.yearTo = 2000;
    EXPECT_TRUE(years.isFiltered());
    EXPECT_NE(years, ListQuery{});
}

// An unset field leaves no key at all, whereas an empty title is written as "".
TEST(TagEditFields, WritesOnlyTheSetFields) {
    EXPECT_EQ(to_json_text(TagEditFields{}.json()), "{}");
    TagEditFields title;
    title.title = "";
    EXPECT_EQ(to_json_text(title.json()), R"({"title":""})");
    TagEditFields fields;
    fields.year = 2001;
    // Set after the year but expected before it, because the JSON text follows key order.
    fields.artists = std::vector<std::string>{"A", "B"};
    EXPECT_EQ(to_json_text(fields.json()), R"({"artists":["A","B"],"year":2001})");
    EXPECT_NE(fields, TagEditFields{});
}

// Integers and fractions both arrive as numbers held in a double; arrays and objects keep only
// their kind.
TEST(AnyCodableValue, ReadsEachKind) {
    auto settings = decode_json<std::map<std::string, AnyCodableValue>>(
        R"({"n":42,"f":0.5,"b":true,"s":"text","z":null,"a":[1],"o":{"k":1}})");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->at("n").kind, AnyCodableValue::Kind::number);
    EXPECT_EQ(settings->at("n").number, 42.0);
    EXPECT_EQ(settings->at("f").number, 0.5);
    EXPECT_EQ(settings->at("b").kind, AnyCodableValue::Kind::bool_);
    EXPECT_TRUE(settings->at("b").boolean);
    EXPECT_EQ(settings->at("s").string, "text");
    EXPECT_EQ(settings->at("z").kind, AnyCodableValue::Kind::null);
    EXPECT_EQ(settings->at("a").kind, AnyCodableValue::Kind::other);
    EXPECT_EQ(settings->at("o").kind, AnyCodableValue::Kind::other);
    // Single values of every kind can be read, but the reply as a whole must be an object, so a
    // top-level array fails.
    EXPECT_FALSE((decode_json<std::map<std::string, AnyCodableValue>>("[1]")));
}

TEST(ClientEnumerations, MatchTheirTextsExactly) {
    EXPECT_EQ(fromRawValue<SmartList>("recently-played"), SmartList::recentlyPlayed);
    EXPECT_FALSE(fromRawValue<SmartList>("Recently-Played"));
    EXPECT_FALSE(fromRawValue<SmartList>(""));
    EXPECT_EQ(rawValue(SmartList::mostPlayed), "most-played");
    EXPECT_EQ(fromRawValue<QueueMode>("next"), QueueMode::next);
    EXPECT_EQ(fromRawValue<QueueMode>("end"), QueueMode::end);
    // The list follows the order off, all, one, so index 1 is `all`.
    EXPECT_EQ(allCases<RepeatMode>()[1], RepeatMode::all);
    EXPECT_EQ(encode_json(RepeatMode::one), R"("one")");
    EXPECT_EQ(decode_json<RepeatMode>(R"("all")"), RepeatMode::all);
}

}  // namespace
}  // namespace quillet::kit
