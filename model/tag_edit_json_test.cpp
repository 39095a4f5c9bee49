/*
 * Pins how tag-edit requests are read, how they fail, and how results and schemas are written.
 * Requests go through helpers that flatten the record, or its error, into one line of text, so
 * tables of body and expected text can cover both request types with the same loop. Results and
 * schemas are compared as exact strings, so key order matters there.
 */
#include "model/tag_edit_json.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// An empty optional shows as `-` and an empty text as nothing at all, which keeps "leave alone"
// and "remove" apart in the expected strings. A list takes the fmt range form with quoted entries,
// such as `["a", ""]`.
template <class T>
std::string shown(const std::optional<T>& value) {
    return value ? fmt::format("{}", *value) : "-";
}

// Joins the ten fields in the order of the record's field tuple, so `trackNo` is fifth here as in
// the array form. A new field must be added here and to `nothing`.
std::string describe(const TagEdit& e) {
    return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", shown(e.title), shown(e.artists),
                       shown(e.album), shown(e.albumArtist), shown(e.trackNo), shown(e.discNo),
                       shown(e.year), shown(e.genres), shown(e.label), shown(e.composers));
}

// Gives the error text instead of a summary when reading fails, so a success case that breaks
// shows its reason in the test output.
std::string edit_request(std::string_view body) {
    auto read = json::read<TagEditRequest>(body);
    if (!read) return read.error().to_string();
    return fmt::format("{} {} dry={} cover={} remove={}", read->trackIds, describe(read->edit),
                       read->dryRun, shown(read->coverBase64), read->removeCover);
}

// Has the same signature as `edit_request`, which lets the case tables hold either as a function
// pointer.
std::string repair_request(std::string_view body) {
    auto read = json::read<Id3RepairRequest>(body);
    return read ? fmt::format("{} dry={}", read->trackIds, read->dryRun) : read.error().to_string();
}

// Ten dashes, one per TagEdit field: what `describe` gives for an edit that changes nothing.
constexpr std::string_view nothing = "-|-|-|-|-|-|-|-|-|-";

TEST(TagEditJson, ReadsRequests) {
    const std::string plain = fmt::format("[1] {} dry=false cover=- remove=false", nothing);
    // The second case shows that key order is free, a `null` cover equals a missing one, and
    // `Title` is skipped as unknown because keys are case-sensitive. In the fourth, values arrive
    // as sent: `" T "` keeps its spaces (hence the double space after `[1, 2]`), -1 and the blank
    // artist stay, and `AAAA` is not decoded. In the last edit array `t` is element 1 and 3 is
    // element 5, so they land in `title` and `trackNo`.
    const struct {
        std::string (*read)(std::string_view);
        std::string body;
        std::string outcome;
    } cases[] = {
        {edit_request, R"({"trackIds":[1],"edit":{}})", plain},
        {edit_request, R"({"edit":{},"trackIds":[1],"coverBase64":null,"Title":"x"})", plain},
        {edit_request, R"({"trackIds":[1],"edit":{"title":null,"artists":null}})", plain},
        {edit_request,
         R"({"trackIds":[1,2],"edit":{"title":" T ","artists":["a",""],"album":"","albumArtist":"B",)"
         R"("trackNo":0,"discNo":-1,"year":2021,"genres":[],"label":"L","composers":["c"]},)"
         R"("dryRun":true,"coverBase64":"AAAA","removeCover":true,"x":{"y":[null]}})",
         "[1, 2]  T |[\"a\", \"\"]||B|0|-1|2021|[]|L|[\"c\"] dry=true cover=AAAA remove=true"},
        {edit_request, R"({"trackIds":[1],"edit":{"Title":"x","title":"y"}})",
         "[1] y|-|-|-|-|-|-|-|-|- dry=false cover=- remove=false"},
        // The array forms.
        {edit_request, R"([[1],{}])", plain},
        {edit_request, R"([[1],{},true,"A",false])",
         fmt::format("[1] {} dry=true cover=A remove=false", nothing)},
        {edit_request, R"([[1],["t",null,null,null,3,null,null,null,null,null]])",
         "[1] t|-|-|-|3|-|-|-|-|- dry=false cover=- remove=false"},
        {repair_request, "{}", "[] dry=false"},
        {repair_request, "[]", "[] dry=false"},
        {repair_request, R"({"trackIds":[3],"dryRun":true})", "[3] dry=true"},
        {repair_request, R"([[3]])", "[3] dry=false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(c.body), c.outcome) << c.body;
    }
}

// The path before a message joins nested fields with dots and counts list items from 0, as in
// `edit.genres[1]`. Inside an array body the position stands in for the name, so the edit is
// `[1]`; an error of the request itself has no path. Integers refuse even whole-valued floats, and
// the message shows the parsed number, so `1e3` is reported as `1000.0`.
TEST(TagEditJson, RequestFailures) {
    // Columns count from 1 and mark where reading stopped: the last character of a value of the
    // wrong type, the closing quote of a repeated key, or the closing brace of an object that
    // lacks a key. In the duplicate `trackIds` case the second key fills columns 17 to 26, hence
    // 26. For a surplus array element it is that element's first character: in `[[],false,1]` the
    // `1` is at 11.
    const struct {
        std::string (*read)(std::string_view);
        const char* body;
        const char* message;
    } cases[] = {
        {edit_request, "{}", "missing field `trackIds` at line 1 column 2"},
        {edit_request, R"({"edit":{}})", "missing field `trackIds` at line 1 column 11"},
        {edit_request, R"({"trackIds":[1]})", "missing field `edit` at line 1 column 16"},
        {edit_request, R"({"trackIds":[1],"trackIds":[2],"edit":{}})",
         "duplicate field `trackIds` at line 1 column 26"},
        {edit_request, R"({"trackIds":[1],"edit":null})",
         "edit: invalid type: null, expected struct TagEdit at line 1 column 27"},
        {edit_request, R"({"trackIds":[1],"edit":"x"})",
         "edit: invalid type: string \"x\", expected struct TagEdit at line 1 column 26"},
        {edit_request, R"({"trackIds":null,"edit":{}})",
         "trackIds: invalid type: null, expected a sequence at line 1 column 16"},
        {edit_request, R"({"trackIds":[1],"edit":{},"dryRun":null})",
         "dryRun: invalid type: null, expected a boolean at line 1 column 39"},
        {edit_request, R"({"trackIds":[1],"edit":{},"removeCover":null})",
         "removeCover: invalid type: null, expected a boolean at line 1 column 44"},
        {edit_request, R"({"trackIds":[1],"edit":{},"dryRun":"true"})",
         "dryRun: invalid type: string \"true\", expected a boolean at line 1 column 41"},
        {edit_request, R"({"trackIds":[1],"edit":{"title":null,"title":"b"}})",
         "edit: duplicate field `title` at line 1 column 44"},
        {edit_request, R"({"trackIds":[1],"edit":{"trackNo":"3"}})",
         "edit.trackNo: invalid type: string \"3\", expected i64 at line 1 column 37"},
        {edit_request, R"({"trackIds":[1],"edit":{"trackNo":3.0}})",
         "edit.trackNo: invalid type: floating point `3.0`, expected i64 at line 1 column 37"},
        {edit_request, R"({"trackIds":[1],"edit":{"year":1e3}})",
         "edit.year: invalid type: floating point `1000.0`, expected i64 at line 1 column 34"},
        {edit_request, R"({"trackIds":[1],"edit":{"genres":["Jazz",null]}})",
         "edit.genres[1]: invalid type: null, expected a string at line 1 column 45"},
        {edit_request, R"({"trackIds":[1],"edit":{"artists":"a"}})",
         "edit.artists: invalid type: string \"a\", expected a sequence at line 1 column 37"},
        {edit_request, R"({"trackIds":[1,"2"],"edit":{}})",
         "trackIds[1]: invalid type: string \"2\", expected i64 at line 1 column 18"},
        {edit_request, "[[1]]",
         "invalid length 1, expected struct TagEditRequest with 5 elements at line 1 column 5"},
        {edit_request, "[[1],[]]",
         "[1]: invalid length 0, expected struct TagEdit with 10 elements at line 1 column 7"},
        {edit_request, R"([[1],{},false,null,false,1])", "trailing characters at line 1 column 26"},
        {edit_request, "7",
         "invalid type: integer `7`, expected struct TagEditRequest at line 1 column 1"},
        {repair_request, R"({"trackIds":null})",
         "trackIds: invalid type: null, expected a sequence at line 1 column 16"},
        {repair_request, R"({"dryRun":null})",
         "dryRun: invalid type: null, expected a boolean at line 1 column 14"},
        {repair_request, "[[],false,1]", "trailing characters at line 1 column 11"},
        {repair_request, "null",
         "invalid type: null, expected struct Id3RepairRequest at line 1 column 4"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.read(c.body), c.message) << c.body;
    }
}

TEST(TagEditJson, WritesResults) {
    // Members left out keep their defaults: the year change has no old value, the cover change no
    // new one, and the second and third tracks have no changes.
    const TagEditResult result{
        .dryRun = true,
        .results = {{.trackId = 1,
                     .title = "Nights",
                     .status = TagStatus::changed,
                     .changes = {{.field = "title", .oldValue = "Nigths", .newValue = "Nights"},
                                 {.field = "year", .newValue = "2021"},
                                 {.field = "cover", .oldValue = "600×600 JPEG, 84 KB"}}},
                    {.trackId = 2, .title = "", .status = TagStatus::error, .message = "No file."},
                    {.trackId = 3, .title = "x", .status = TagStatus::unchanged}}};
    // Empty optionals are written as `null` and empty lists as `[]`, so a change has its three
    // keys in each case; `×` goes out as UTF-8, unescaped.
    EXPECT_EQ(json::to_json(result),
              R"({"dryRun":true,"results":[{"trackId":1,"title":"Nights","status":"changed",)"
              R"("message":null,"changes":[{"field":"title","old":"Nigths","new":"Nights"},)"
              R"({"field":"year","old":null,"new":"2021"},)"
              R"({"field":"cover","old":"600×600 JPEG, 84 KB","new":null}]},)"
              R"({"trackId":2,"title":"","status":"error","message":"No file.","changes":[]},)"
              R"({"trackId":3,"title":"x","status":"unchanged","message":null,"changes":[]}]})");
    EXPECT_EQ(json::to_json(TagEditResult{}), R"({"dryRun":false,"results":[]})");
}

TEST(TagEditJson, Schemas) {
    // Shared pieces of expected JSON, spliced into the raw strings below before `schema_text`
    // parses the whole.
    const std::string ids = R"({"type": "array", "items": {"type": "integer", "format": "int64"}})";
    // An optional list allows `null` for the list itself but not for its entries.
    const std::string texts = R"({"type": ["array", "null"], "items": {"type": "string"}})";
    // All ten fields are optional, so the schema has no `required` key, rather than an empty list.
    EXPECT_EQ(json::compose<TagEdit>().dump(), schema_text(R"({
      "type": "object",
      "description": "Tag changes. A field left out is not changed. Text fields: an empty string removes the\nfield. Numbers: 0 removes it. Lists replace all values; an empty list removes the field.",
      "properties": {
        "album": {"type": ["string", "null"]}, "albumArtist": {"type": ["string", "null"]},
        "artists": )" + texts + R"(, "composers": )" + texts +
                                                           R"(,
        "discNo": {"type": ["integer", "null"], "format": "int64"}, "genres": )" +
                                                           texts + R"(,
        "label": {"type": ["string", "null"]}, "title": {"type": ["string", "null"]},
        "trackNo": {"type": ["integer", "null"], "format": "int64"},
        "year": {"type": ["integer", "null"], "format": "int64"}
      }
    })"));
    // The three `defaulted` fields are missing from `required`. Of the five, `coverBase64` alone
    // allows `null`, matching what the reader accepts.
    EXPECT_EQ(json::compose<TagEditRequest>().dump(), schema_text(R"({
      "type": "object", "required": ["trackIds", "edit"],
      "properties": {
        "coverBase64": {"type": ["string", "null"], "description":
          "A JPEG or PNG (base64) to set as the front cover of every track. At most about 16 MB."},
        "dryRun": {"type": "boolean", "description": "Only report what would change; write nothing."},
        "edit": {"$ref": "#/components/schemas/TagEdit"},
        "removeCover": {"type": "boolean",
                        "description": "Remove the front cover. Ignored when `coverBase64` is given."},
        "trackIds": )" + ids + R"(
      }
    })"));
    // `trackIds` is written out instead of using `ids` because its description belongs inside the
    // same object.
    EXPECT_EQ(json::compose<Id3RepairRequest>().dump(), schema_text(R"({
      "type": "object",
      "description": "Removes the ID3 tag some FLAC files start with, so their tags can be edited.",
      "properties": {
        "dryRun": {"type": "boolean", "description": "Only report what would be repaired."},
        "trackIds": {"type": "array", "items": {"type": "integer", "format": "int64"},
                     "description": "Tracks to repair; empty = every affected track in writable folders."}
      }
    })"));
    // The Enum table has no `description`, so the schema leaves that key out.
    EXPECT_EQ(json::compose<TagStatus>().dump(),
              schema_text(R"({"type": "string", "enum": ["changed", "unchanged", "error"]})"));
    // `new` precedes `old` because properties sort by JSON key, the reverse of the field order.
    EXPECT_EQ(json::compose<TagChange>().dump(), schema_text(R"({
      "type": "object", "required": ["field"],
      "properties": {
        "field": {"type": "string", "description": "`title`, `artists`, `album`, `albumArtist`, `trackNo`, `discNo`, `year`, `genres`,\n`label`, `composers` or `cover` (old and new are short descriptions such as\n\"600×600 JPEG, 84 KB\")."},
        "new": {"type": ["string", "null"]},
        "old": {"type": ["string", "null"]}
      }
    })"));
    // `status` and the items of `changes` are references, while `message`, being optional, is
    // nullable and not required.
    EXPECT_EQ(json::compose<TrackTagResult>().dump(), schema_text(R"({
      "type": "object", "required": ["trackId", "title", "status", "changes"],
      "properties": {
        "changes": {"type": "array", "items": {"$ref": "#/components/schemas/TagChange"}},
        "message": {"type": ["string", "null"]},
        "status": {"$ref": "#/components/schemas/TagStatus"},
        "title": {"type": "string", "description": "Title as it is in the file now, for display."},
        "trackId": {"type": "integer", "format": "int64"}
      }
    })"));
    EXPECT_EQ(json::compose<TagEditResult>().dump(), schema_text(R"({
      "type": "object", "required": ["dryRun", "results"],
      "properties": {
        "dryRun": {"type": "boolean"},
        "results": {"type": "array", "items": {"$ref": "#/components/schemas/TrackTagResult"}}
      }
    })"));

    using Names = std::vector<std::string>;
    EXPECT_EQ(referenced_names<TagEditRequest>(), Names{"TagEdit"});
    EXPECT_EQ(referenced_names<Id3RepairRequest>(), Names{});
    // The order is that of the fields: `status` comes before `changes`.
    EXPECT_EQ(referenced_names<TrackTagResult>(), (Names{"TagStatus", "TagChange"}));
    // References are followed inwards: TrackTagResult comes first, then the two names it refers to
    // itself.
    EXPECT_EQ(referenced_names<TagEditResult>(),
              (Names{"TrackTagResult", "TagStatus", "TagChange"}));
}

}  // namespace
}  // namespace quillet::model
