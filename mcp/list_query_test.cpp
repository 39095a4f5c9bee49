/*
 * Checks list_query with a table of JSON argument texts and the pairs expected from each. A row's
 * text is parsed and passed to the function, and the result is compared as a whole, so a wrong
 * value, an extra pair and a changed order each fail the row.
 */
#include "mcp/list_query.hpp"

#include <gtest/gtest.h>

namespace quillet::mcp::tools {
namespace {

// Parsing puts an object's members in name order, so the order expected in the last row can come
// only from list_query; its unknown argument shows that other names are ignored. Other rows cover
// values of the wrong type, such as 96000.0 for a rate or "true" for a flag, which leave no pair.
TEST(ListQuery, PairsInOrderWithDefaultsAndBounds) {
    const struct {
        const char* arguments;
        QueryPairs expected;
    } cases[] = {
        {"{}", {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}}},
        {R"({"limit": 1000, "offset": -5})",
         {{"limit", "200"}, {"offset", "0"}, {"sort", "artist"}}},
        {R"({"limit": 0, "offset": "30"})", {{"limit", "1"}, {"offset", "30"}, {"sort", "artist"}}},
        {R"({"order": "DESC"})", {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}}},
        {R"({"order": "asc"})", {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}}},
        {R"({"order": "desc", "sort": "year"})",
         {{"limit", "50"}, {"offset", "0"}, {"sort", "year"}, {"order", "desc"}}},
        {R"({"tags_incomplete": true})",
         {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}, {"tagsIncomplete", "true"}}},
        {R"({"tags_incomplete": "true"})", {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}}},
        {R"({"sample_rate": 96000})",
         {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}, {"sampleRate", "96000"}}},
        {R"({"sample_rate": "96000,192000"})",
         {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}, {"sampleRate", "96000,192000"}}},
        {R"({"sample_rate": ""})",
         {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}, {"sampleRate", ""}}},
        {R"({"sample_rate": 96000.0})", {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}}},
        {R"({"year_from": "1990"})",
         {{"limit", "50"}, {"offset", "0"}, {"sort", "artist"}, {"yearFrom", "1990"}}},
        {R"({"tags_incomplete": true, "sample_rate": 48000, "album_id": 4, "artist_id": "3",
            "year_to": 2000, "year_from": 1990, "missing": "year,label", "folder": "A/B",
            "label": "ECM", "genre": "Jazz,Rock", "order": "desc", "sort": "title",
            "offset": 10, "limit": 20, "ignored": 1})",
         {{"limit", "20"},
          {"offset", "10"},
          {"sort", "title"},
          {"order", "desc"},
          {"genre", "Jazz,Rock"},
          {"label", "ECM"},
          {"folder", "A/B"},
          {"missing", "year,label"},
          {"yearFrom", "1990"},
          {"yearTo", "2000"},
          {"artistId", "3"},
          {"albumId", "4"},
          {"sampleRate", "48000"},
          {"tagsIncomplete", "true"}}},
    };
    // A failing row prints its JSON text, which identifies it; the loop then goes on, as EXPECT_EQ
    // does not stop the test.
    for (const auto& c : cases)
        EXPECT_EQ(list_query(Json::parse(c.arguments)), c.expected) << c.arguments;
}

}  // namespace
}  // namespace quillet::mcp::tools
