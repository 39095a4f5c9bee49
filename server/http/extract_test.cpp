/*
 * Checks the extractors on hand-built requests, with no server or router involved. Small builders
 * fill in only the fields an extractor reads, and helpers flatten each result to one string, so a
 * table row can pin status and body together. The expected texts are compared in full, so a change
 * of wording in a rejection, or in the query and JSON readers behind it, fails here.
 */
#include "server/http/extract.hpp"

#include <gtest/gtest.h>

#include "model/list_query_reader.hpp"
#include "model/playlist_json.hpp"
#include "model/query_records.hpp"

namespace quillet::http {
namespace {

// The value goes in as the router would leave it, already percent-decoded, at index 0 along with
// its name.
Request with_param(std::string value, std::string name = "id") {
    Request request;
    request.path_params = {std::move(value)};
    request.path_names = {std::move(name)};
    return request;
}

// An accepted value becomes "(read)", so an id that should have been refused shows up as a plain
// mismatch.
std::string refusal(const std::expected<std::int64_t, Reply>& got) {
    return got ? "(read)" : std::to_string(got.error().status) + " " + got.error().body;
}

TEST(PathExtract, Ids) {
    // Comparing the result with a number is false when it holds a rejection, so no separate check
    // for success is needed.
    EXPECT_EQ(path_id(with_param("42")), 42);
    EXPECT_EQ(path_id(with_param("-7")), -7);
    EXPECT_EQ(path_id(with_param("+7")), 7);
    EXPECT_EQ(path_id(with_param("9223372036854775807")), INT64_MAX);
    // The twenty-digit value exceeds the 64-bit maximum of 9223372036854775807. " 1" fails because
    // from_chars skips no leading blanks, and a lone "+" because the sign is dropped only when
    // something follows it. "\xFF" is stopped earlier, in path_text, so its message names the
    // parameter instead of quoting the value.
    const struct {
        const char* value;
        const char* body;
    } cases[] = {
        {"abc", "400 Invalid URL: Cannot parse `abc` to a `i64`"},
        {"12345678901234567890", "400 Invalid URL: Cannot parse `12345678901234567890` to a `i64`"},
        {"1.5", "400 Invalid URL: Cannot parse `1.5` to a `i64`"},
        {" 1", "400 Invalid URL: Cannot parse ` 1` to a `i64`"},
        {"+-1", "400 Invalid URL: Cannot parse `+-1` to a `i64`"},
        {"+", "400 Invalid URL: Cannot parse `+` to a `i64`"},
        {"\xFF", "400 Invalid URL: Invalid UTF-8 in `id`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(path_id(with_param(c.value))), c.body) << c.value;
    const auto plain = path_id(with_param("x"));
    // The whole header list is compared, so an additional header would fail too.
    EXPECT_EQ(plain.error().headers, (std::vector<std::pair<std::string, std::string>>{
                                         {"Content-Type", "text/plain; charset=utf-8"}}));
}

TEST(PathExtract, Texts) {
    // Spaces, slashes and non-ASCII letters come back unchanged.
    EXPECT_EQ(path_text(with_param("a b/é", "hash")), "a b/é");
    // 0xC3 opens a two-byte UTF-8 sequence whose second byte is missing here.
    const auto bad = path_text(with_param("a\xC3", "hash"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().body, "Invalid URL: Invalid UTF-8 in `hash`");
}

TEST(QueryExtract, RecordsAndRefusals) {
    Request request;
    // A plus in a query string stands for a space, hence "a b" below.
    request.query = "q=a+b&limit=3";
    auto search = query<model::SearchQuery>(request);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->q, "a b");
    // The limit is valid, so the refusal can only come from the absent q.
    request.query = "limit=3";
    auto missing = query<model::SearchQuery>(request);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().status, 400u);
    EXPECT_EQ(missing.error().body, "Failed to deserialize query string: missing field `q`");
    // A bad value, unlike a missing field, is reported with the field's name in front.
    request.query = "limit=x";
    auto list = query<model::ListQuery>(request);
    ASSERT_FALSE(list);
    EXPECT_EQ(list.error().body,
              "Failed to deserialize query string: limit: invalid digit found in string");
}

// Passing nullopt leaves the header out altogether. The name is stored in lower case while the
// extractor asks for "Content-Type", so each accepted row also shows that the lookup ignores case.
Request json_request(std::string body, std::optional<std::string> type = "application/json") {
    Request request;
    if (type) request.headers.emplace_back("content-type", *type);
    request.body = std::move(body);
    return request;
}

// Success gives "read " and the playlist's name; a refusal gives its status and body.
std::string outcome(const Request& request) {
    auto read = json_body<model::NewPlaylist>(request);
    if (read) return "read " + read->name;
    return std::to_string(read.error().status) + " " + read.error().body;
}

TEST(JsonExtract, ContentTypesAndBodies) {
    const std::string ok = R"({"name":"x"})";
    // The 415 rows carry a valid body, so the type alone decides them. The later rows separate
    // broken syntax (400) from JSON that does not fit the record (422). Columns count from 1: in
    // {"name":"x"} x the object takes 12 characters and the space is the 13th, so the stray x is
    // at 14.
    const struct {
        std::optional<std::string> type;
        std::string body;
        std::string expected;
    } cases[] = {
        {"application/json", ok, "read x"},
        {"application/json; charset=utf-8", ok, "read x"},
        {"Application/JSON", ok, "read x"},
        {"application/vnd.api+json", ok, "read x"},
        {"text/plain", ok, "415 Expected request with `Content-Type: application/json`"},
        {"application/jsonx", ok, "415 Expected request with `Content-Type: application/json`"},
        {"text/json", ok, "415 Expected request with `Content-Type: application/json`"},
        {std::nullopt, ok, "415 Expected request with `Content-Type: application/json`"},
        {"application/json", "{",
         "400 Failed to parse the request body as JSON: EOF while parsing an object at line 1 "
         "column 1"},
        {"application/json", R"({"name":"x"} x)",
         "400 Failed to parse the request body as JSON: trailing characters at line 1 column 14"},
        {"application/json", "[]",
         "422 Failed to deserialize the JSON body into the target type: invalid length 0, "
         "expected struct NewPlaylist with 2 elements at line 1 column 2"},
        {"application/json", R"({"name":5})",
         "422 Failed to deserialize the JSON body into the target type: name: invalid type: "
         "integer `5`, expected a string at line 1 column 9"},
        {"application/json", "{}",
         "422 Failed to deserialize the JSON body into the target type: missing field `name` at "
         "line 1 column 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(outcome(json_request(c.body, c.type)), c.expected) << c.body;
}

}  // namespace
}  // namespace quillet::http
