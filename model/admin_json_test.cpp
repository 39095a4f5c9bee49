/*
 * Fixes the JSON text and the published schemas of the admin records. The first test fills the
 * structs and compares the written text byte for byte, including empty optionals and lists. The
 * second compares the composed schemas and then the names of the records each schema refers to.
 * Together they make a change in a Record specialisation visible on both sides: in the data and in
 * its description.
 */
#include "model/admin_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

// The order of keys is part of the comparison. Moving an entry in a `fields` tuple therefore fails
// here even though the values are still right.
TEST(AdminJson, WritesStatusReviewAndRescan) {
    // Filled by position with twelve different numbers, so that two swapped members or keys show
    // up: if albums and artists were exchanged, the text would hold 3 and 2 instead of 2 and 3.
    const LibraryHealth health{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::string health_json =
        R"({"tracks":1,"albums":2,"artists":3,"unavailableTracks":4,"tagsIncomplete":5,)"
        R"("metadataDamaged":6,"albumsWithoutCover":7,"albumsWithoutYear":8,)"
        R"("albumsWithoutLabel":9,"tracksWithoutGenre":10,"musicBytes":11,"databaseBytes":12})";
    // The six counts and the duration differ from one another for the same reason. The two flags
    // are set to opposite values, which reveals a mix-up of `online` and `full`.
    const ScanSummary offline{.report = {.sourceId = 1,
                                         .online = false,
                                         .filesSeen = 10,
                                         .added = 1,
                                         .updated = 2,
                                         .moved = 3,
                                         .missing = 4,
                                         .failed = 5,
                                         .durationMs = 6},
                              .finishedAt = 1700000000,
                              .full = true};
    // Kept as a separate piece because it is spliced into the "lastScans" array below, where the
    // summary appears as a nested object.
    const std::string offline_json =
        R"({"report":{"sourceId":1,"online":false,"filesSeen":10,"added":1,"updated":2,)"
        R"("moved":3,"missing":4,"failed":5,"durationMs":6},"finishedAt":1700000000,"full":true})";
    // The running scan has `full`, `toRead` and `done` at false or zero, which shows that such
    // values are written and not dropped. Within the status the scan is an object, whereas the
    // finished ones form an array.
    EXPECT_EQ(
        json::to_json(AdminStatus{
            .health = health,
            .scan =
                ScanProgress{
                    .sourceId = 2, .startedAt = 1700000100, .full = false, .toRead = 0, .done = 0},
            .lastScans = {offline},
            .uptimeSecs = 3600,
            .acoustidKeySet = true}),
        R"({"health":)" + health_json +
            R"(,"scan":{"sourceId":2,"startedAt":1700000100,"full":false,"toRead":0,)"
            R"("done":0},"lastScans":[)" +
            offline_json + R"(],"uptimeSecs":3600,"acoustidKeySet":true})");
    // No scan running and none finished yet.
    EXPECT_EQ(json::to_json(AdminStatus{}),
              R"({"health":{"tracks":0,"albums":0,"artists":0,"unavailableTracks":0,)"
              R"("tagsIncomplete":0,"metadataDamaged":0,"albumsWithoutCover":0,)"
              R"("albumsWithoutYear":0,"albumsWithoutLabel":0,"tracksWithoutGenre":0,)"
              R"("musicBytes":0,"databaseBytes":0},"scan":null,"lastScans":[],"uptimeSecs":0,)"
              R"("acoustidKeySet":false})");

    EXPECT_EQ(json::to_json(AlbumReviewPage{
                  .total = 7,
                  .items = {{.id = 5,
                             .title = "Nights",
                             .artist = "澄月",
                             .year = 2021,
                             .label = "ECM",
                             .artwork = "ab12",
                             .trackCount = 9,
                             .folder = "Jazz/Nights",
                             .tracksWithoutGenre = 1,
                             .tagsIncomplete = 2,
                             .metadataDamaged = 3,
                             .unavailable = 4,
                             .quality = "24/96"},
                            {.id = 6, .title = "Bare", .folder = "x", .quality = "16/44.1"}}}),
              R"({"total":7,"items":[{"id":5,"title":"Nights","artist":"澄月","year":2021,)"
              R"("label":"ECM","artwork":"ab12","trackCount":9,"folder":"Jazz/Nights",)"
              R"("tracksWithoutGenre":1,"tagsIncomplete":2,"metadataDamaged":3,"unavailable":4,)"
              R"("quality":"24/96"},{"id":6,"title":"Bare","artist":null,"year":null,)"
              R"("label":null,"artwork":null,"trackCount":0,"folder":"x","tracksWithoutGenre":0,)"
              R"("tagsIncomplete":0,"metadataDamaged":0,"unavailable":0,"quality":"16/44.1"}]})");
    // An empty list is written as [], so a client can loop over `items` without a null check.
    EXPECT_EQ(json::to_json(AlbumReviewPage{}), R"({"total":0,"items":[]})");

    EXPECT_EQ(json::to_json(RescanResult{.started = true}), R"({"started":true})");
    // The default is written out as well; the key does not vanish when the value is false.
    EXPECT_EQ(json::to_json(RescanResult{}), R"({"started":false})");
}

TEST(AdminJson, Schemas) {
    // The schema of a 64-bit number without description, spliced in wherever it occurs. Fields
    // with a description are spelled out instead, because the description is a further member of
    // the same object.
    const std::string int64 = R"({"type": "integer", "format": "int64"})";
    // The expected text is spaced and broken for reading, and goes through schema_text before it
    // is compared with the dump. The order inside "required" still matters, as it is an array: it
    // follows the field tuple and skips `scan`, the optional member. For `scan` the description
    // stands within the first alternative, next to the reference.
    EXPECT_EQ(json::compose<AdminStatus>().dump(), schema_text(R"({
      "type": "object", "required": ["health", "lastScans", "uptimeSecs", "acoustidKeySet"],
      "properties": {
        "acoustidKeySet": {"type": "boolean"},
        "health": {"$ref": "#/components/schemas/LibraryHealth"},
        "lastScans": {"type": "array", "items": {"$ref": "#/components/schemas/ScanSummary"}},
        "scan": {"oneOf": [{"$ref": "#/components/schemas/ScanProgress",
                            "description": "Present while a scan runs."}, {"type": "null"}]},
        "uptimeSecs": {"type": "integer", "format": "int64",
                       "description": "Seconds since the server started."}
      }
    })"));
    // "required" keeps the tuple order, from tracks to databaseBytes, while "properties" is listed
    // alphabetically here. A new count has to be entered in both places.
    EXPECT_EQ(json::compose<LibraryHealth>().dump(), schema_text(R"({
      "type": "object", "description": "Counts that show what in the library needs attention.",
      "required": ["tracks", "albums", "artists", "unavailableTracks", "tagsIncomplete",
                   "metadataDamaged", "albumsWithoutCover", "albumsWithoutYear",
                   "albumsWithoutLabel", "tracksWithoutGenre", "musicBytes", "databaseBytes"],
      "properties": {
        "albums": )" + int64 + R"(, "albumsWithoutCover": )" + int64 +
                                                                 R"(,
        "albumsWithoutLabel": )" + int64 + R"(, "albumsWithoutYear": )" +
                                                                 int64 + R"(,
        "artists": )" + int64 + R"(,
        "databaseBytes": {"type": "integer", "format": "int64",
                          "description": "Size of the database file in bytes."},
        "metadataDamaged": {"type": "integer", "format": "int64", "description":
          "Files with an ID3 prefix or damaged metadata (cannot be edited until repaired)."},
        "musicBytes": {"type": "integer", "format": "int64",
                       "description": "Total size of the music files in bytes."},
        "tagsIncomplete": {"type": "integer", "format": "int64",
                           "description": "Title, artist or album missing in the file."},
        "tracks": )" + int64 + R"(, "tracksWithoutGenre": )" + int64 +
                                                                 R"(,
        "unavailableTracks": {"type": "integer", "format": "int64",
                              "description": "Tracks whose file is missing or whose folder is offline."}
      }
    })"));
    // Booleans have no "format", and a description is added to them in the same way as to numbers.
    EXPECT_EQ(json::compose<ScanProgress>().dump(), schema_text(R"({
      "type": "object", "description": "A scan that is running now.",
      "required": ["sourceId", "startedAt", "full", "toRead", "done"],
      "properties": {
        "done": )" + int64 + R"(,
        "full": {"type": "boolean", "description": "A full scan re-reads every file."},
        "sourceId": )" + int64 + R"(,
        "startedAt": {"type": "integer", "format": "int64", "description": "Unix seconds."},
        "toRead": {"type": "integer", "format": "int64", "description":
          "Files that need reading (new or changed); 0 while the folder is still being walked."}
      }
    })"));
    // `full` has no description here, unlike the member of the same name in ScanProgress:
    // descriptions belong to the single field, not to its name.
    EXPECT_EQ(json::compose<ScanSummary>().dump(), schema_text(R"({
      "type": "object",
      "description": "The result of the last finished scan of one music folder.",
      "required": ["report", "finishedAt", "full"],
      "properties": {
        "finishedAt": {"type": "integer", "format": "int64", "description": "Unix seconds."},
        "full": {"type": "boolean"},
        "report": {"$ref": "#/components/schemas/ScanReport"}
      }
    })"));
    // ScanReport is composed on its own. ScanSummary holds only a reference to it, so a change to
    // these counts fails here and not in the check above.
    EXPECT_EQ(json::compose<ScanReport>().dump(), schema_text(R"({
      "type": "object", "description": "Summary of one finished scan.",
      "required": ["sourceId", "online", "filesSeen", "added", "updated", "moved", "missing",
                   "failed", "durationMs"],
      "properties": {
        "added": )" + int64 + R"(, "durationMs": )" + int64 + R"(, "failed": )" +
                                                              int64 + R"(,
        "filesSeen": )" + int64 + R"(,
        "missing": {"type": "integer", "format": "int64", "description":
          "Tracks of this source whose file is currently missing (kept, marked unavailable)."},
        "moved": )" + int64 + R"(, "online": {"type": "boolean"}, "sourceId": )" +
                                                              int64 + R"(,
        "updated": )" + int64 + R"(
      }
    })"));
    // Optional plain values are published with a list of types, such as ["string", "null"], and
    // not with the "oneOf" used for the optional record in AdminStatus. An optional number keeps
    // its "format" beside that list. Nine of the 13 fields are required; the other four are the
    // optional ones.
    EXPECT_EQ(json::compose<AlbumReviewRow>().dump(), schema_text(R"({
      "type": "object", "description": "One album in the review list.",
      "required": ["id", "title", "trackCount", "folder", "tracksWithoutGenre", "tagsIncomplete",
                   "metadataDamaged", "unavailable", "quality"],
      "properties": {
        "artist": {"type": ["string", "null"]}, "artwork": {"type": ["string", "null"]},
        "folder": {"type": "string"}, "id": )" + int64 + R"(,
        "label": {"type": ["string", "null"]}, "metadataDamaged": )" +
                                                                  int64 + R"(,
        "quality": {"type": "string", "description": "Quality of the best track, e.g. \"24/96\"."},
        "tagsIncomplete": )" + int64 + R"(, "title": {"type": "string"},
        "trackCount": )" + int64 + R"(, "tracksWithoutGenre": )" + int64 +
                                                                  R"(,
        "unavailable": )" + int64 + R"(, "year": {"type": ["integer", "null"], "format": "int64"}
      }
    })"));
    // Rows are referenced by name inside the array schema and not written out again.
    EXPECT_EQ(json::compose<AlbumReviewPage>().dump(), schema_text(R"({
      "type": "object", "required": ["total", "items"],
      "properties": {
        "items": {"type": "array", "items": {"$ref": "#/components/schemas/AlbumReviewRow"}},
        "total": )" + int64 + R"(
      }
    })"));
    EXPECT_EQ(json::compose<RescanResult>().dump(),
              schema_text(R"({"type": "object", "required": ["started"],
                              "properties": {"started": {"type": "boolean"}}})"));

    using Names = std::vector<std::string>;
    // ScanReport is not a member of AdminStatus; it is found through ScanSummary and comes after
    // it. The record asked about is not in its own list. The names matter because a reference can
    // be resolved only if the schema it points to is published too.
    EXPECT_EQ(referenced_names<AdminStatus>(),
              (Names{"LibraryHealth", "ScanProgress", "ScanSummary", "ScanReport"}));
    EXPECT_EQ(referenced_names<ScanSummary>(), Names{"ScanReport"});
    EXPECT_EQ(referenced_names<AlbumReviewPage>(), Names{"AlbumReviewRow"});
    // A record made of plain values refers to nothing, so the list is empty.
    EXPECT_EQ(referenced_names<RescanResult>(), Names{});
}

}  // namespace
}  // namespace quillet::model
