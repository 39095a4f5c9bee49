#include "mcp/arguments.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::mcp::tools {
namespace {

TEST(IntegerArgument, ReadsIntegersAndDecimalTextOnly) {
    const struct {
        const char* json;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"42", 42},
        {"-7", -7},
        {"\" 42 \"", 42},
        {"\"\\u00a042\\u3000\"", 42},  // Unicode white space is trimmed too
        {"\"+5\"", 5},
        {"\"-0\"", 0},
        {"\"9223372036854775807\"", INT64_MAX},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"\"9223372036854775808\"", std::nullopt},
        {"42.0", std::nullopt},
        {"4e1", std::nullopt},
        {"\"42a\"", std::nullopt},
        {"\"4.2\"", std::nullopt},
        {"\"+-5\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"\"+\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        const Json arguments = {{"album_id", Json::parse(c.json)}};
        EXPECT_EQ(n(arguments, "album_id"), c.expected) << c.json;
    }
    EXPECT_EQ(n(Json::object(), "album_id"), std::nullopt);
    EXPECT_EQ(n(Json::array({1}), "album_id"), std::nullopt);
}

TEST(TextArgument, NonEmptyStringsUnchanged) {
    EXPECT_EQ(s(Json{{"query", "  "}}, "query"), "  ");
    EXPECT_EQ(s(Json{{"query", "Love"}}, "query"), "Love");
    EXPECT_EQ(s(Json{{"query", ""}}, "query"), std::nullopt);
    EXPECT_EQ(s(Json{{"query", 5}}, "query"), std::nullopt);
    EXPECT_EQ(s(Json{{"query", nullptr}}, "query"), std::nullopt);
    EXPECT_EQ(s(Json::object(), "query"), std::nullopt);
}

TEST(TrackIds, ReadsListsOfNumericIdsWithExactMessages) {
    const auto read = [](const Json& value) { return ids(Json{{"track_ids", value}}); };
    EXPECT_EQ(read(Json::parse(R"([3, "4", 5, 3])")).value(),
              (std::vector<std::int64_t>{3, 4, 5, 3}));
    const struct {
        Json value;
        const char* message;
    } failures[] = {
        {Json::parse(R"([3, "x"])"), "`track_ids` must contain only numeric ids"},
        {Json::parse(R"([3, 4.0])"), "`track_ids` must contain only numeric ids"},
        {Json::parse(R"([null])"), "`track_ids` must contain only numeric ids"},
        {Json::array(), "`track_ids` is empty"},
        {"3,4", "`track_ids` must be a list of track ids"},
        {3, "`track_ids` must be a list of track ids"},
        {nullptr, "`track_ids` must be a list of track ids"},
    };
    for (const auto& f : failures) {
        const auto got = read(f.value);
        ASSERT_FALSE(got) << f.value;
        EXPECT_EQ(got.error().message, f.message) << f.value;
    }
    EXPECT_EQ(ids(Json::object()).error().message, "`track_ids` must be a list of track ids");

    Json thousand = Json::array();
    for (int i = 1; i <= 1000; ++i)
        thousand.push_back(i);
    EXPECT_EQ(read(thousand).value().size(), 1000u);
    thousand.push_back(1001);
    EXPECT_EQ(read(thousand).error().message,
              "at most 1000 ids per call; split the work into batches");
    // A bad element is reported before the count.
    thousand.push_back("x");
    EXPECT_EQ(read(thousand).error().message, "`track_ids` must contain only numeric ids");
}

TEST(FieldList, KeepsStringElementsOfAList) {
    EXPECT_EQ(strings(Json{{"fields", Json::parse(R"(["title", 7, "year", "", null])")}}),
              (std::vector<std::string>{"title", "year", ""}));
    EXPECT_EQ(strings(Json{{"fields", Json::array()}}), std::vector<std::string>{});
    EXPECT_EQ(strings(Json{{"fields", "title"}}), std::nullopt);
    EXPECT_EQ(strings(Json::object()), std::nullopt);
}

}  // namespace
}  // namespace quillet::mcp::tools
