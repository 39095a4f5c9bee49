/*
 * Pins the JSON text and the component schemas of the duplicate report records. The first test
 * builds a report by hand, writes it with json::to_json and compares the whole string, so key
 * order, nulls and number forms are all part of the contract. The second composes the schema of
 * each record type, from the album member up to the report, and compares its dump with schema_text
 * of a hand-written form. It ends with the names each checked schema refers to. The two tests
 * share no state and can run in either order.
 */
#include "model/duplicates_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// The expected text is one string glued from adjacent raw literals. The piece holding "Nights
// (Live)" uses the delimiter j because its text contains a closing parenthesis followed by a
// quote, which would end a plain raw literal too early.
TEST(DuplicatesJson, WritesReports) {
    // Filled and sparse records sit side by side: album 5 sets each key that is written, while
    // album 6 leaves out artist, year, label, artwork, counts and folders, and the second file has
    // no album. Unset optionals must come out as null, counts as 0 and lists as []. The totals are
    // plain stored numbers that the writer does not work out: fileGroupsTotal is 620 although one
    // group is listed, and wastedBytes is 123456789012, too large for 32 bits. The group's own 200
    // follows the schema's rule: files of 300 and 200 bytes, less the largest, leave 200.
    const DuplicateReport report{
        .groups = {{.kind = std::string(duplicate_kind::version),
                    .title = "Nights",
                    .members = {{.id = 5,
                                 .title = "Nights",
                                 .artist = "澄月",
                                 .year = 2021,
                                 .label = "ECM",
                                 .artwork = "ab12",
                                 .trackCount = 9,
                                 .quality = "24/96",
                                 .sizeBytes = 900,
                                 .folders = {"A", "B"}},
                                {.id = 6, .title = "Nights (Live)", .quality = "16/44.1"}},
                    .differences = {std::string(duplicate_difference::title),
                                    std::string(duplicate_difference::split_folder)}},
                   {.kind = std::string(duplicate_kind::copy), .title = "Same"}},
        .albumsInvolved = 2,
        .fileGroups = {{.md5 = "0123",
                        .files = {{.trackId = 1,
                                   .title = "t",
                                   .artist = "a",
                                   .album = "Nights",
                                   .path = "A/01.flac",
                                   .sizeBytes = 300,
                                   .quality = "24/96"},
                                  {.trackId = 2,
                                   .title = "t",
                                   .artist = "a",
                                   .path = "B/01.flac",
                                   .sizeBytes = 200,
                                   .quality = "24/96"}},
                        .wastedBytes = 200}},
        .fileGroupsTotal = 620,
        .wastedBytes = 123456789012,
    };
    // The Chinese texts stay UTF-8, never escapes.
    EXPECT_EQ(
        json::to_json(report),
        R"({"groups":[{"kind":"version","title":"Nights","members":[{"id":5,"title":"Nights",)"
        R"("artist":"澄月","year":2021,"label":"ECM","artwork":"ab12","trackCount":9,)"
        R"("quality":"24/96","sizeBytes":900,"folders":["A","B"]},{"id":6,)"
        R"j("title":"Nights (Live)","artist":null,"year":null,"label":null,"artwork":null,)j"
        R"("trackCount":0,"quality":"16/44.1","sizeBytes":0,"folders":[]}],)"
        R"("differences":["標題不完全相同（括號內的字不同）",)"
        R"("有檔案在同一個資料夾，卻被分成不同專輯：通常是 tag 不一致"]},)"
        R"({"kind":"copy","title":"Same","members":[],"differences":[]}],"albumsInvolved":2,)"
        R"("fileGroups":[{"md5":"0123","files":[{"trackId":1,"title":"t","artist":"a",)"
        R"("album":"Nights","path":"A/01.flac","sizeBytes":300,"quality":"24/96"},)"
        R"({"trackId":2,"title":"t","artist":"a","album":null,"path":"B/01.flac",)"
        R"("sizeBytes":200,"quality":"24/96"}],"wastedBytes":200}],"fileGroupsTotal":620,)"
        R"("wastedBytes":123456789012})");
    // A report with nothing set still writes all five keys, with [] for lists and 0 for counts, so
    // a client need not handle missing keys.
    EXPECT_EQ(json::to_json(DuplicateReport{}),
              R"({"groups":[],"albumsInvolved":0,"fileGroups":[],"fileGroupsTotal":0,)"
              R"("wastedBytes":0})");
}

// These texts fix the published schema, so a reworded description or a field turned optional fails
// here, even when the written JSON stays the same.
TEST(DuplicatesJson, Schemas) {
    // Stands in for integer fields that have no description. The expected text closes its raw
    // literal, adds this string and opens a new one; fields with a description spell the type out
    // instead.
    const std::string int64 = R"({"type": "integer", "format": "int64"})";
    // The four optional fields (artist, artwork, label, year) allow null and are absent from
    // "required". The writer still prints them as null, as album 6 above shows. Counts and folders
    // have defaults in C++ but are required, because they are written even when zero or empty.
    EXPECT_EQ(json::compose<DuplicateMember>().dump(), schema_text(R"({
      "type": "object", "description": "One album of a possible duplicate group.",
      "required": ["id", "title", "trackCount", "quality", "sizeBytes", "folders"],
      "properties": {
        "artist": {"type": ["string", "null"]}, "artwork": {"type": ["string", "null"]},
        "folders": {"type": "array", "items": {"type": "string"}, "description":
          "Folders (inside the music folder) that hold this album's files."},
        "id": )" + int64 + R"(, "label": {"type": ["string", "null"]},
        "quality": {"type": "string", "description": "Best track quality, e.g. \"24/96\"."},
        "sizeBytes": )" + int64 + R"(, "title": {"type": "string"}, "trackCount": )" +
                                                                   int64 + R"(,
        "year": {"type": ["integer", "null"], "format": "int64"}
      }
    })"));
    // Members must appear as a $ref to DuplicateMember, not as an inlined object. The kind is a
    // plain string without an enum, so its three values are documented in the description alone.
    // Inside the raw literal, \n is a JSON escape and stands for a line break in that description.
    const json::SchemaJson group = json::compose<DuplicateGroup>();
    EXPECT_EQ(group.dump(), schema_text(R"({
      "type": "object", "description": "Albums that look like the same album.",
      "required": ["kind", "title", "members", "differences"],
      "properties": {
        "differences": {"type": "array", "items": {"type": "string"},
                        "description": "What differs between the members, for the person to judge."},
        "kind": {"type": "string", "description": "`split`: files of one folder ended up in different albums (tags disagree);\n`copy`: the same album in several folders with the same quality and track count;\n`version`: same title but a different quality, track count or edition."},
        "members": {"type": "array", "items": {"$ref": "#/components/schemas/DuplicateMember"}},
        "title": {"type": "string"}
      }
    })"));
    // Album is the one nullable field here. Unlike in DuplicateMember, the artist is a required
    // plain string, so a file without an artist needs some text there, not null.
    EXPECT_EQ(json::compose<DuplicateFile>().dump(), schema_text(R"({
      "type": "object", "description": "One file of a group of files with identical audio.",
      "required": ["trackId", "title", "artist", "path", "sizeBytes", "quality"],
      "properties": {
        "album": {"type": ["string", "null"]}, "artist": {"type": "string"},
        "path": {"type": "string", "description": "Path inside the music folder."},
        "quality": {"type": "string"}, "sizeBytes": )" + int64 + R"(,
        "title": {"type": "string"}, "trackId": )" + int64 + R"(
      }
    })"));
    const json::SchemaJson file_group = json::compose<DuplicateFileGroup>();
    // The digest and the wasted bytes are both required, and the files are a $ref list. The
    // description breaks its line after "whatever", so moving that break in the record's text
    // would fail this comparison too.
    EXPECT_EQ(file_group.dump(), schema_text(R"({
      "type": "object",
      "description": "Files whose audio is bit-for-bit the same (same FLAC audio MD5 and length), whatever\ntheir tags or names say.",
      "required": ["md5", "files", "wastedBytes"],
      "properties": {
        "files": {"type": "array", "items": {"$ref": "#/components/schemas/DuplicateFile"}},
        "md5": {"type": "string"},
        "wastedBytes": {"type": "integer", "format": "int64",
                        "description": "Space the extra copies take (all but the largest file)."}
      }
    })"));
    // DuplicateReport has no type description, and the expected schema then has no "description"
    // key at all, not an empty one. The limit of 500 applies to the fileGroups list, while
    // fileGroupsTotal counts before the cut; that is how the report above can say 620 beside a
    // shorter list.
    EXPECT_EQ(json::compose<DuplicateReport>().dump(), schema_text(R"({
      "type": "object",
      "required": ["groups", "albumsInvolved", "fileGroups", "fileGroupsTotal", "wastedBytes"],
      "properties": {
        "albumsInvolved": {"type": "integer", "format": "int64",
                           "description": "Albums that are in some group."},
        "fileGroups": {"type": "array", "items": {"$ref": "#/components/schemas/DuplicateFileGroup"},
                       "description": "Identical audio files, largest waste first (at most 500 groups)."},
        "fileGroupsTotal": {"type": "integer", "format": "int64",
                            "description": "Number of groups before the limit."},
        "groups": {"type": "array", "items": {"$ref": "#/components/schemas/DuplicateGroup"}},
        "wastedBytes": {"type": "integer", "format": "int64",
                        "description": "Space the extra copies take, over all groups."}
      }
    })"));

    using Names = std::vector<std::string>;
    // Direct references come first, in field order, and then those nested inside them: the two
    // group types, then the member and the file. The extra parentheses around Names keep the
    // preprocessor from splitting the braced list at its commas into more macro arguments.
    EXPECT_EQ(referenced_names<DuplicateReport>(),
              (Names{"DuplicateGroup", "DuplicateFileGroup", "DuplicateMember", "DuplicateFile"}));
    EXPECT_EQ(referenced_names<DuplicateGroup>(), Names{"DuplicateMember"});
    EXPECT_EQ(referenced_names<DuplicateFileGroup>(), Names{"DuplicateFile"});
    // A record built from plain values refers to nothing, so the list ends here.
    EXPECT_EQ(referenced_names<DuplicateMember>(), Names{});
}

}  // namespace
}  // namespace quillet::model
