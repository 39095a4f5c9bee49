/*
 * Checks the JSON form of album matching in both directions. Match results and candidates are
 * written and compared as text, and enrich requests are read from a table of bodies, good and bad,
 * with the exact outcome or error message expected for each. The last test compares the component
 * schemas with hand-written ones and lists the records they refer to. The error texts include line
 * and column, so a change in how the reader reports positions shows up here.
 */
#include "model/enrichment_json.hpp"

#include <limits>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// Goes from a fully set candidate inside a result, to an almost empty result, to a sparse
// candidate, and ends with scores that JSON cannot express.
TEST(EnrichmentJson, WritesMatchResults) {
    // Sets each member, so no null or default hides a missing key. The score 0.875 is 7/8, which a
    // double holds exactly, so its text has no rounding digits.
    ReleaseCandidate full{.id = "R1",
                          .title = "Nights",
                          .artist = "澄月",
                          .date = "2021-03",
                          .country = "TW",
                          .label = "ECM",
                          .catalogNumber = "ECM 1",
                          .trackCount = 9,
                          .discCount = 1,
                          .score = 0.875,
                          .recognizedTracks = 8,
                          .source = "fingerprint",
                          .coverUrl = "https://coverartarchive.org/x-250.jpg",
                          .url = "https://musicbrainz.org/release/R1"};
    // Kept apart so that it can be placed inside the result's candidates array below, which shows
    // that a nested record is written with the same keys and order.
    const std::string full_json =
        R"({"id":"R1","title":"Nights","artist":"澄月","date":"2021-03","country":"TW",)"
        R"("label":"ECM","catalogNumber":"ECM 1","trackCount":9,"discCount":1,"score":0.875,)"
        R"("recognizedTracks":8,"source":"fingerprint",)"
        R"("coverUrl":"https://coverartarchive.org/x-250.jpg",)"
        R"("url":"https://musicbrainz.org/release/R1"})";
    EXPECT_EQ(json::to_json(AlbumMatchResult{.albumId = 5,
                                             .fingerprinted = 9,
                                             .recognized = 8,
                                             .notes = {"AcoustID recognized none."},
                                             .candidates = {full}}),
              R"({"albumId":5,"fingerprinted":9,"recognized":8,)"
              R"("notes":["AcoustID recognized none."],"candidates":[)" +
                  full_json + "]}");
    // With just the album id set, the counts are 0 and both lists are [], never null or left out.
    EXPECT_EQ(json::to_json(AlbumMatchResult{.albumId = 5}),
              R"({"albumId":5,"fingerprinted":0,"recognized":0,"notes":[],"candidates":[]})");

    // Shows how the kinds of unset member differ: optionals become null, plain strings become ""
    // and counts become 0. The whole score 1 must be written as 1.0, so it still reads as a
    // floating-point number.
    const ReleaseCandidate bare{.id = "R2", .score = 1, .source = "search", .url = "u"};
    const std::string bare_json =
        R"({"id":"R2","title":"","artist":"","date":null,"country":null,"label":null,)"
        R"("catalogNumber":null,"trackCount":0,"discCount":0,"score":1.0,"recognizedTracks":0,)"
        R"("source":"search","coverUrl":null,"url":"u"})";
    EXPECT_EQ(json::to_json(bare), bare_json);
    // JSON has no form for NaN or infinity, so a score that is not finite has to become null for
    // the text to stay valid JSON.
    for (const double odd :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ReleaseCandidate candidate = bare;
        candidate.score = odd;
        // Looks for one fragment instead of the whole object. The comma in it ties the null to the
        // complete value of score, followed by the next key.
        EXPECT_NE(json::to_json(candidate).find(R"("score":null,)"), std::string::npos);
    }
}

// Turns a read into one line of text, so that each case can compare a single string whether it
// succeeds or fails. A failed read gives the error text. On success an absent fields list prints
// as "all" and a present one in fmt's range form, so no list and an empty list stay distinct:
// "all" against "[]".
std::string enrich(std::string_view body) {
    auto read = json::read<AlbumEnrichRequest>(body);
    if (!read) return read.error().to_string();
    return fmt::format("{} dry={} cover={} missing={} fields={}", read->releaseId, read->dryRun,
                       read->cover, read->onlyMissing,
                       read->fields ? fmt::format("{}", *read->fields) : "all");
}

// Covers the defaults, the array form, unknown keys and the error messages. Errors inside a value
// start with its path, such as "cover:" or "fields[1]:" with the index counted from 0; missing and
// duplicate keys have no such prefix.
TEST(EnrichmentJson, ReadsEnrichRequests) {
    // Columns count from 1 and point at the last character read. In {"releaseId":"R","cover":1}
    // the value 1 is character 26, so the error says column 26. A missing key is known only at the
    // closing brace, column 15 of {"dryRun":true}, and a repeated key is rejected at the end of
    // its name, column 28, before its value is read. An empty releaseId is accepted by the reader,
    // which is why one outcome starts with a space, and the unknown key "x" is skipped. An array
    // may stop early once releaseId is given, but a sixth element is an error.
    const struct {
        const char* body;
        const char* outcome;
    } cases[] = {
        {R"({"releaseId":"R"})", "R dry=false cover=false missing=false fields=all"},
        {R"({"releaseId":"R","dryRun":true,"fields":["year","label"]})",
         R"(R dry=true cover=false missing=false fields=["year", "label"])"},
        {R"({"releaseId":"R","fields":null})", "R dry=false cover=false missing=false fields=all"},
        {R"({"releaseId":"R","fields":[]})", "R dry=false cover=false missing=false fields=[]"},
        {R"({"releaseId":"","cover":true,"onlyMissing":true,"x":[{}]})",
         " dry=false cover=true missing=true fields=all"},
        {R"(["R"])", "R dry=false cover=false missing=false fields=all"},
        {R"(["R",true,true,false,["x"]])", R"(R dry=true cover=true missing=false fields=["x"])"},
        {R"({"dryRun":true})", "missing field `releaseId` at line 1 column 15"},
        {R"({"releaseId":"R","cover":1})",
         "cover: invalid type: integer `1`, expected a boolean at line 1 column 26"},
        {R"({"releaseId":"R","dryRun":null})",
         "dryRun: invalid type: null, expected a boolean at line 1 column 30"},
        {R"({"releaseId":"R","releaseId":"S"})", "duplicate field `releaseId` at line 1 column 28"},
        {R"({"releaseId":"R","fields":["a",1]})",
         "fields[1]: invalid type: integer `1`, expected a string at line 1 column 32"},
        {R"({"releaseId":5})",
         "releaseId: invalid type: integer `5`, expected a string at line 1 column 14"},
        {"[]",
         "invalid length 0, expected struct AlbumEnrichRequest with 5 elements at line 1 "
         "column 2"},
        {R"(["R",false,false,false,null,1])", "trailing characters at line 1 column 29"},
        {R"("R")",
         "invalid type: string \"R\", expected struct AlbumEnrichRequest at line 1 column 3"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports each failing case, and the streamed
    // body tells which one it was.
    for (const auto& c : cases) {
        EXPECT_EQ(enrich(c.body), c.outcome) << c.body;
    }
}

// The schemas must agree with what the other two tests show: which keys may be null and which a
// request may omit.
TEST(EnrichmentJson, Schemas) {
    const std::string int64 = R"({"type": "integer", "format": "int64"})";
    // A nullable string without a description. The coverUrl entry has the same type but is spelled
    // out because it also carries a description.
    const std::string text = R"({"type": ["string", "null"]})";
    // Nine of the fourteen keys are required; the five left out are the std::optional members,
    // which allow null. The score is a "number" with format "double", unlike the int64 counts.
    EXPECT_EQ(json::compose<ReleaseCandidate>().dump(), schema_text(R"({
      "type": "object", "description": "A MusicBrainz release that may be this album.",
      "required": ["id", "title", "artist", "trackCount", "discCount", "score",
                   "recognizedTracks", "source", "url"],
      "properties": {
        "artist": {"type": "string"}, "catalogNumber": )" + text + R"(, "country": )" +
                                                                    text + R"(,
        "coverUrl": {"type": ["string", "null"],
                     "description": "Small front cover from the Cover Art Archive, if it has one."},
        "date": )" + text + R"(, "discCount": )" + int64 + R"(,
        "id": {"type": "string", "description": "MusicBrainz release id (MBID)."},
        "label": )" + text + R"(,
        "recognizedTracks": {"type": "integer", "format": "int64",
                             "description": "Local tracks whose audio fingerprint is on this release."},
        "score": {"type": "number", "format": "double",
                  "description": "0–1: how well it fits (fingerprints, track count, title, artist)."},
        "source": {"type": "string",
                   "description": "`fingerprint` (found by AcoustID) or `search` (found by name)."},
        "title": {"type": "string"},
        "trackCount": {"type": "integer", "format": "int64",
                       "description": "Tracks on the release (all discs)."},
        "url": {"type": "string", "description": "The release page on musicbrainz.org."}
      }
    })"));
    // All five keys are required, including the two lists, because an empty list is still written.
    // The candidates appear as a $ref, so the candidate schema must be published next to this one.
    EXPECT_EQ(json::compose<AlbumMatchResult>().dump(), schema_text(R"({
      "type": "object", "description": "Result of looking an album up.",
      "required": ["albumId", "fingerprinted", "recognized", "notes", "candidates"],
      "properties": {
        "albumId": )" + int64 + R"(,
        "candidates": {"type": "array", "items": {"$ref": "#/components/schemas/ReleaseCandidate"}},
        "fingerprinted": {"type": "integer", "format": "int64", "description":
          "Tracks fingerprinted and sent to AcoustID (0 without an AcoustID key)."},
        "notes": {"type": "array", "items": {"type": "string"},
                  "description": "Notes for the user (no AcoustID key, service unreachable…)."},
        "recognized": {"type": "integer", "format": "int64",
                       "description": "Of those, tracks AcoustID recognized."}
      }
    })"));
    // Only releaseId is required, in line with the reader's missing field error. The three flags
    // are plain booleans without "null", and the reader does reject "dryRun":null; fields allows
    // null, which the reader takes as no limit. The \n in its description is the line break from
    // the record's text.
    EXPECT_EQ(json::compose<AlbumEnrichRequest>().dump(), schema_text(R"({
      "type": "object", "description": "Fill an album's tags (and cover) from a MusicBrainz release.",
      "required": ["releaseId"],
      "properties": {
        "cover": {"type": "boolean", "description": "Also set the front cover from the Cover Art Archive."},
        "dryRun": {"type": "boolean", "description": "Only report what would change."},
        "fields": {"type": ["array", "null"], "items": {"type": "string"}, "description":
          "Limit to these fields (`title`, `artists`, `album`, `albumArtist`, `trackNo`,\n`discNo`, `year`, `genres`, `label`); all when absent."},
        "onlyMissing": {"type": "boolean",
                        "description": "Only fill fields that are empty now; keep existing values."},
        "releaseId": {"type": "string", "description": "MusicBrainz release id from the candidates."}
      }
    })"));
    // The result brings in the candidate schema, while the candidate and the request stand alone.
    // Nesting another record in either of them would make these checks fail.
    EXPECT_EQ(referenced_names<AlbumMatchResult>(), std::vector<std::string>{"ReleaseCandidate"});
    EXPECT_TRUE(referenced_names<ReleaseCandidate>().empty());
    EXPECT_TRUE(referenced_names<AlbumEnrichRequest>().empty());
}

}  // namespace
}  // namespace quillet::model
