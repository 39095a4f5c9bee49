/*
 * Checks how records and enums are read from buffered values, by parsing a literal with
 * `parse_value` and passing the result to `from_value`. The failure tests are tables that compare
 * whole messages, so a change of wording in the readers shows up here. Each loop adds the input
 * text to a failed check, which tells the rows apart.
 */
#include "core/json/value_reader.hpp"

#include <gtest/gtest.h>

#include "core/json/test_records.hpp"

namespace quillet::json {
namespace {

using namespace testing;

// Gives the failure message for `text` read as a `T`. The two bracketed results stand for bad JSON
// and for a read that succeeded, so either one shows up as a mismatch in the caller's table.
template <class T>
std::string failure_of(std::string_view text) {
    auto value = parse_value(text);
    if (!value) return "(not JSON) " + value.error().to_string();
    auto result = from_value<T>(*value);
    if (result) return "(read)";
    // `from_value` fills in only the message, so the line stays 0 and the path empty, and
    // `to_string()` yields the bare message.
    EXPECT_EQ(result.error().line, 0u);
    EXPECT_TRUE(result.error().path.empty());
    return result.error().to_string();
}

TEST(ValueReader, ReadsRecordsFromObjectsAndArrays) {
    // `dryRun` is absent and the read still succeeds, and the null `year` must leave its optional
    // empty.
    auto request = from_value<EditRequest>(*parse_value(
        R"({"x":[{}],"trackIds":[1,-2],"edit":{"title":"T","year":null},"kind":{"favorites":{}}})"));
    ASSERT_TRUE(request.has_value()) << request.error().to_string();
    EXPECT_EQ(request->trackIds, (std::vector<std::int64_t>{1, -2}));
    EXPECT_EQ(request->edit.title, "T");
    EXPECT_FALSE(request->edit.year.has_value());
    EXPECT_EQ(request->kind, ListKind::favorites);

    // The positional form may stop early when the remaining fields are defaulted: `NewList` has
    // two, and only the first is given.
    auto created = from_value<NewList>(*parse_value(R"(["A"])"));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->name, "A");
}

TEST(ValueReader, FailuresHaveNoPathAndNoPosition) {
    // Instances of `failure_of` share one signature, so a single table can cover several record
    // types. In `["A",[],1]` both fields read well before the length is compared, 3 against 2.
    // 9223372036854775808 is one above the i64 maximum, hence a wrong value, while 2.5 is a wrong
    // type.
    const struct {
        std::string (*read)(std::string_view);
        const char* text;
        const char* message;
    } cases[] = {
        {failure_of<NewList>, R"({"trackIds":[]})", "missing field `name`"},
        {failure_of<NewList>, R"({"name":"A","name":"B"})", "duplicate field `name`"},
        {failure_of<NewList>, R"({"name":"A","trackIds":[1,"x"]})",
         "invalid type: string \"x\", expected i64"},
        {failure_of<NewList>, R"({"name":"A","trackIds":null})",
         "invalid type: null, expected a sequence"},
        {failure_of<NewList>, "5", "invalid type: integer `5`, expected struct NewList"},
        {failure_of<NewList>, R"(["A",[],1])", "invalid length 3, expected 2 elements in sequence"},
        {failure_of<AddToList>, "[[5]]",
         "invalid length 1, expected struct AddToList with 2 elements"},
        {failure_of<AddToList>, R"({"trackIds":[9223372036854775808]})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {failure_of<AddToList>, R"({"trackIds":[2.5]})",
         "invalid type: floating point `2.5`, expected i64"},
        {failure_of<EditRequest>, R"({"trackIds":[],"edit":{},"dryRun":1})",
         "invalid type: integer `1`, expected a boolean"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(c.text), c.message) << "text: " << c.text;
    }
}

TEST(ValueReader, EnumsTakeAStringOrAOneKeyMap) {
    // `outcome` holds the variant's text for a good read and the message for a failed one.
    // `{"x":null}` fails on its key, `{"manual":1}` only on its content.
    const struct {
        const char* text;
        const char* outcome;
    } cases[] = {
        {R"("manual")", "manual"},
        {R"({"favorites":null})", "favorites"},
        {R"({"favorites":{}})", "favorites"},
        {R"("Manual")", "unknown variant `Manual`, expected `manual` or `favorites`"},
        {R"({"x":null})", "unknown variant `x`, expected `manual` or `favorites`"},
        {R"({"manual":1})", "invalid type: integer `1`, expected unit"},
        {R"({"manual":[]})", "invalid type: sequence, expected unit"},
        {R"({"manual":{"a":1}})", "invalid type: map, expected unit"},
        {R"({})", "invalid value: map, expected map with a single key"},
        {R"({"manual":null,"favorites":null})",
         "invalid value: map, expected map with a single key"},
        {"null", "invalid type: null, expected string or map"},
        {"true", "invalid type: boolean `true`, expected string or map"},
        {"-3", "invalid type: integer `-3`, expected string or map"},
        {"[]", "invalid type: sequence, expected string or map"},
    };
    for (const auto& c : cases) {
        // The parse result is dereferenced unchecked, so each row's text must be valid JSON.
        auto kind = from_value<ListKind>(*parse_value(c.text));
        const std::string outcome =
            kind ? std::string(Codec<ListKind>::text(*kind)) : kind.error().to_string();
        EXPECT_EQ(outcome, c.outcome) << "text: " << c.text;
    }
}

}  // namespace
}  // namespace quillet::json
