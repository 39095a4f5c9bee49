/*
 * Pins down how declared records are written to JSON and read back, using the small types of
 * test_records.hpp. The writer tests compare whole output strings, so key order and spacing count
 * as much as values. The reader tests cover the object form and the positional array form, then
 * the exact text of failures: path, message, line and column. The last tests separate error
 * categories and feed in very deep nesting. The tests share no state, and failure_of turns a read
 * result into one comparable string.
 */
#include "core/json/record.hpp"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/json/test_records.hpp"

namespace quillet::json {
namespace {

using namespace testing;

// Gives "(read)" on success instead of an error text, so an input that must be accepted can sit in
// the same table as those that must fail. T cannot be deduced from the text and has to be named at
// each use.
template <class T>
std::string failure_of(std::string_view text) {
    auto result = read<T>(text);
    if (result) return "(read)";
    return result.error().to_string();
}

TEST(RecordWriter, WritesEveryKeyInDeclarationOrderWithNullForAbsent) {
    Listing listing;
    listing.id = 7;
    // The quotation mark must come out escaped, while the non-ASCII letter passes through as it
    // is.
    listing.artists = {{1, "A \"B\""}, {2, "Ç"}};
    listing.peak = 1.0;
    // The members are given as z, then a, and are expected in that order: a free-form object is
    // written as it was built, not sorted.
    listing.extra = Value(Value::Object{{"z", Value(std::int64_t{1})}, {"a", Value(nullptr)}});
    EXPECT_EQ(to_json(listing),
              R"({"id":7,"kind":"manual","albumId":null,"album":null,)"
              R"("artists":[{"id":1,"name":"A \"B\""},{"id":2,"name":"Ç"}],"genres":[],)"
              R"("gain":null,"peak":1.0,"available":false,"owner":null,"extra":{"z":1,"a":null}})");

    // The same listing is changed and written again, so id, artists, genres and available keep
    // their values from the first half.
    listing.kind = ListKind::favorites;
    // 2^60 is 1152921504606846976, beyond the 2^53 up to which a double holds every integer. The
    // exact digits also show that no exponent form is used.
    listing.albumId = std::int64_t{1} << 60;
    // A present but empty string is written as "", unlike the absent album above, which gave null.
    listing.album = "";
    // JSON has no NaN, so a present gain holding one is expected as null, just like an absent
    // gain.
    listing.gain = std::nan("");
    listing.peak = -0.5;
    listing.owner = Ref{3, "o"};
    listing.extra = Value();
    EXPECT_EQ(
        to_json(listing),
        R"({"id":7,"kind":"favorites","albumId":1152921504606846976,"album":"",)"
        R"("artists":[{"id":1,"name":"A \"B\""},{"id":2,"name":"Ç"}],"genres":[],)"
        R"("gain":null,"peak":-0.5,"available":false,"owner":{"id":3,"name":"o"},"extra":null})");
}

TEST(RecordWriter, AppendsToAnExistingBuffer) {
    std::string out = "[";
    // Appending keeps what the buffer already holds and adds no separator, so the caller supplies
    // the brackets and the comma.
    append_json(out, Ref{1, "a"});
    out += ",";
    append_json(out, Ref{2, "b"});
    out += "]";
    EXPECT_EQ(out, R"([{"id":1,"name":"a"},{"id":2,"name":"b"}])");
}

TEST(RecordReader, ReadsObjectsWithDefaultsAndAbsentValues) {
    auto created = read<NewList>(R"({"name":"A"})");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->name, "A");
    EXPECT_TRUE(created->trackIds.empty());

    // An undeclared key is skipped with its whole value, and may even occur twice. Only a repeated
    // declared key is a failure, as the table further down shows for `name`.
    auto skipped =
        read<NewList>(R"({"name":"A","note":1,"note":{"deep":[1,{"x":null}]},"trackIds":[3,-4]})");
    ASSERT_TRUE(skipped.has_value());
    EXPECT_EQ(skipped->trackIds, (std::vector<std::int64_t>{3, -4}));

    // Both members are optional, so an empty object is a complete ListUpdate.
    auto unchanged = read<ListUpdate>("{}");
    ASSERT_TRUE(unchanged.has_value());
    EXPECT_FALSE(unchanged->name.has_value());
    EXPECT_FALSE(unchanged->trackIds.has_value());

    // For an optional member null reads the same as a missing key, while [] gives a present, empty
    // list. A caller can therefore tell "clear the tracks" from "leave them", but not a null name
    // from a missing one.
    auto emptied = read<ListUpdate>(R"({"name":null,"trackIds":[]})");
    ASSERT_TRUE(emptied.has_value());
    EXPECT_FALSE(emptied->name.has_value());
    ASSERT_TRUE(emptied->trackIds.has_value());
    EXPECT_TRUE(emptied->trackIds->empty());

    // The blanks around the object check that whitespace before and after the record is accepted.
    auto appended = read<AddToList>(R"( {"trackIds":[5],"position":null} )");
    ASSERT_TRUE(appended.has_value());
    EXPECT_FALSE(appended->position.has_value());

    auto escaped_key = read<NewList>(R"({"n\u0061me":"A"})");
    ASSERT_TRUE(escaped_key.has_value());
    EXPECT_EQ(escaped_key->name, "A");
}

TEST(RecordReader, ReadsTheArrayForm) {
    // In the array form values are matched to fields by declaration order. trackIds is declared as
    // defaulted, so the array may stop before it.
    auto created = read<NewList>(R"(["A"])");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->name, "A");
    EXPECT_TRUE(created->trackIds.empty());

    // position is optional but not defaulted, so the array form needs an explicit null in its
    // place. The shorter "[[5]]" fails in the table below with "invalid length 1".
    auto added = read<AddToList>("[[5],null]");
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(added->trackIds, std::vector<std::int64_t>{5});
    EXPECT_FALSE(added->position.has_value());
}

TEST(RecordReader, NestedRecordsEnumsAndWideIntegers) {
    // 4294967295 is 2^32 - 1, the largest value the 32-bit limit can hold. One more is rejected in
    // the failure table.
    auto request = read<EditRequest>(
        R"({"trackIds":[1],"edit":{"title":"T","artists":["a","b"]},"dryRun":true,"kind":"favorites","limit":4294967295})");
    ASSERT_TRUE(request.has_value()) << request.error().to_string();
    EXPECT_EQ(request->edit.title, "T");
    EXPECT_EQ(request->edit.artists, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(request->dryRun);
    EXPECT_EQ(request->kind, ListKind::favorites);
    EXPECT_EQ(request->limit, 4294967295u);

    // An enum value may also be given as an object with the variant as its only key and null as
    // its value.
    auto object_variant = read<EditRequest>(R"({"trackIds":[],"edit":{},"kind":{"manual":null}})");
    ASSERT_TRUE(object_variant.has_value()) << object_variant.error().to_string();
    EXPECT_EQ(object_variant->kind, ListKind::manual);
}

TEST(RecordReader, FailuresNameThePathMessageAndPosition) {
    const struct {
        // Each row carries its own instantiation of failure_of, since the record type is a
        // template argument and the rows use several types.
        std::string (*read)(std::string_view);
        // Columns count bytes from 1 and restart on each line. In the row with the escaped `year`
        // string, the closing quote is at column 36 only because é counts as two bytes. A scalar
        // of the wrong type is reported at its last byte, but a wrong container before its bracket
        // is consumed: {"trackIds":{}} gives column 12, the colon. A missing field is reported at
        // the closing brace.
        std::string text;
        // The path before the colon names fields and list indexes, as in edit.artists[1], and is
        // left out for a failure of the outermost record. Number wording depends on size:
        // 18446744073709551615 still fits 64 unsigned bits and is an integer of invalid value for
        // i64, while 99999999999999999999 does not fit and is described as a floating point of
        // invalid type.
        const char* message;
    } cases[] = {
        {failure_of<NewList>, R"({"trackIds":[1,2]})", "missing field `name` at line 1 column 18"},
        {failure_of<NewList>, R"({"name":"A","name":"B"})",
         "duplicate field `name` at line 1 column 18"},
        {failure_of<NewList>, R"({"name":"A" , "name" :"B"})",
         "duplicate field `name` at line 1 column 21"},
        {failure_of<NewList>, R"({"name":"A","trackIds":[1,"x"]})",
         "trackIds[1]: invalid type: string \"x\", expected i64 at line 1 column 29"},
        {failure_of<NewList>, R"({"name":"A","trackIds":null})",
         "trackIds: invalid type: null, expected a sequence at line 1 column 27"},
        {failure_of<NewList>, "5",
         "invalid type: integer `5`, expected struct NewList at line 1 column 1"},
        {failure_of<NewList>, "null",
         "invalid type: null, expected struct NewList at line 1 column 4"},
        {failure_of<NewList>, R"("A")",
         "invalid type: string \"A\", expected struct NewList at line 1 column 3"},
        {failure_of<NewList>, R"(["A",[],1])", "trailing characters at line 1 column 9"},
        {failure_of<NewList>, R"(["A",[],])", "trailing comma at line 1 column 9"},
        {failure_of<NewList>, R"([5])",
         "[0]: invalid type: integer `5`, expected a string at line 1 column 2"},
        {failure_of<NewList>, R"({"name":"A"} x)", "trailing characters at line 1 column 14"},
        {failure_of<NewList>, "{\n  \"name\": 5\n}",
         "name: invalid type: integer `5`, expected a string at line 2 column 11"},
        {failure_of<NewList>, R"({"name":"A" "x":1})", "expected `,` or `}` at line 1 column 13"},
        {failure_of<NewList>, R"({"name":"A","x":[1,}})", "x: expected value at line 1 column 20"},
        {failure_of<NewList>, R"({"name":"A","x":{"a":1,}})",
         "x: key must be a string at line 1 column 24"},
        {failure_of<NewList>, R"({"name" "A"})", "expected `:` at line 1 column 9"},
        {failure_of<AddToList>, R"({"position":0})",
         "missing field `trackIds` at line 1 column 14"},
        {failure_of<AddToList>, "[[5]]",
         "invalid length 1, expected struct AddToList with 2 elements at line 1 column 5"},
        {failure_of<AddToList>, "[]",
         "invalid length 0, expected struct AddToList with 2 elements at line 1 column 2"},
        {failure_of<AddToList>, R"({"trackIds":[18446744073709551615]})",
         "trackIds[0]: invalid value: integer `18446744073709551615`, expected i64 at line 1 "
         "column 33"},
        {failure_of<AddToList>, R"({"trackIds":[9223372036854775807, 9223372036854775808]})",
         "trackIds[1]: invalid value: integer `9223372036854775808`, expected i64 at line 1 column "
         "53"},
        {failure_of<AddToList>, R"({"trackIds":[1.0]})",
         "trackIds[0]: invalid type: floating point `1.0`, expected i64 at line 1 column 16"},
        {failure_of<AddToList>, R"({"trackIds":[99999999999999999999]})",
         "trackIds[0]: invalid type: floating point `1e20`, expected i64 at line 1 column 33"},
        {failure_of<AddToList>, R"({"trackIds":[-9223372036854775809]})",
         "trackIds[0]: invalid type: floating point `-9.223372036854776e18`, expected i64 at line "
         "1 column 33"},
        {failure_of<AddToList>, R"({"trackIds":[-0]})",
         "trackIds[0]: invalid type: floating point `-0.0`, expected i64 at line 1 column 15"},
        {failure_of<AddToList>, R"({"trackIds":[1 2]})",
         "trackIds: expected `,` or `]` at line 1 column 16"},
        {failure_of<AddToList>, R"({"trackIds":[true]})",
         "trackIds[0]: invalid type: boolean `true`, expected i64 at line 1 column 17"},
        {failure_of<AddToList>, R"({"trackIds":{}})",
         "trackIds: invalid type: map, expected a sequence at line 1 column 12"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{"artists":["a",5]}})",
         "edit.artists[1]: invalid type: integer `5`, expected a string at line 1 column 40"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":null})",
         "edit: invalid type: null, expected struct Edit at line 1 column 27"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{"title":"a","title":"b"}})",
         "edit: duplicate field `title` at line 1 column 43"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{"title":"a" "x":1}})",
         "edit.?: expected `,` or `}` at line 1 column 37"},
        {failure_of<EditRequest>, R"({"trackIds":[1]})",
         "missing field `edit` at line 1 column 16"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{},"dryRun":null})",
         "dryRun: invalid type: null, expected a boolean at line 1 column 39"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{},"kind":"Manual"})",
         "kind: unknown variant `Manual`, expected `manual` or `favorites` at line 1 column 41"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{},"kind":5})",
         "kind: expected value at line 1 column 34"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{},"limit":4294967296})",
         "limit: invalid value: integer `4294967296`, expected u32 at line 1 column 44"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{},"limit":-1})",
         "limit: invalid value: integer `-1`, expected u32 at line 1 column 36"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{},"coverBase64":"a\tb\u0301 \u00a0"})",
         "(read)"},
        {failure_of<EditRequest>, R"({"trackIds":[1],"edit":{},"coverBase64":[]})",
         "coverBase64: invalid type: sequence, expected a string at line 1 column 40"},
        {failure_of<EditRequest>, R"([[1],{"year":"x\n\u0301\u00a0é\"\\"}])",
         "[1].year: invalid type: string \"x\\n\\u{301}\\u{a0}é\\\"\\\\\", expected i64 at line 1 "
         "column 36"},
        {failure_of<EditRequest>, "", "EOF while parsing a value at line 1 column 0"},
        {failure_of<EditRequest>, R"({"trackIds":[1)",
         "trackIds: EOF while parsing a list at line 1 column 14"},
    };
    // The input is added to the failure output because the rows have no names of their own.
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(c.text), c.message) << "text: " << c.text;
    }
}

TEST(RecordReader, DataFailuresAreToldApartFromSyntax) {
    // The text is well-formed JSON and only lacks the required name, so this counts as a data
    // failure.
    EXPECT_EQ(read<NewList>(R"({"trackIds":[]})").error().category, ErrorCategory::data);
    EXPECT_EQ(read<NewList>(R"(["A",[],1])").error().category, ErrorCategory::syntax);
    EXPECT_EQ(read<NewList>(R"({"name":)").error().category, ErrorCategory::eof);
}

TEST(RecordReader, SkippedValuesMayNestDeeperThanReadOnes) {
    // The value belongs to the undeclared key x, so 100000 nested arrays have to be skipped
    // without running into a depth limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto skipped = read<NewList>(R"({"name":"A","x":)" + deep + "}");
    EXPECT_TRUE(skipped.has_value());

    // The text before the brackets is 16 bytes long, so the input ends at column 16 + 300000 =
    // 300016. The path still names x.
    const std::string unterminated = R"({"name":"A","x":)" + std::string(300000, '[');
    EXPECT_EQ(failure_of<NewList>(unterminated),
              "x: EOF while parsing a list at line 1 column 300016");

    // The first bracket opens the array form of NewList and the second stands where the name
    // string belongs. Reading stops there with a type failure, so the depth of the remaining
    // brackets never matters.
    const std::string nested_record = std::string(200, '[');
    EXPECT_EQ(failure_of<NewList>(nested_record),
              "[0]: invalid type: sequence, expected a string at line 1 column 1");
}

}  // namespace
}  // namespace quillet::json
