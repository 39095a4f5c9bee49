/*
 * Pins the exact JSON text and component schemas of the folder and server records. The written
 * form is compared as a string, so key order, escaping and `null` count as much as the values.
 * Expected schemas go through `schema_text`, so they can be laid out freely but must list their
 * members in the composed order. The last checks cover which other schemas a record refers to.
 */
#include "model/source_json.hpp"

#include <gtest/gtest.h>

#include "model/model_fixture.hpp"
#include "model/schema_fixture.hpp"

namespace quillet::model {
namespace {

using namespace testing;

TEST(SourceJson, WritesSourcesAndServerInfo) {
    // The name holds quotes and the root a backslash and a real line feed, so each of these must
    // come out as a two-character escape, while `/` stays as it is.
    const Source scanned{.id = 1,
                         .name = "Music \"A\"",
                         .root = "C:\\music\n/x",
                         .online = true,
                         .writable = true,
                         .lastScanAt = 1700000000};
    const std::string scanned_json =
        R"({"id":1,"name":"Music \"A\"","root":"C:\\music\n/x","online":true,"writable":true,)"
        R"("lastScanAt":1700000000})";
    EXPECT_EQ(json::to_json(scanned), scanned_json);
    EXPECT_EQ(appended_json(scanned), scanned_json);
    // The three members left out take their defaults: both flags false and the scan time empty,
    // which is written as `null`.
    const Source never{.id = 2, .name = "n", .root = "/n"};
    const std::string never_json =
        R"({"id":2,"name":"n","root":"/n","online":false,"writable":false,"lastScanAt":null})";
    EXPECT_EQ(json::to_json(never), never_json);
    EXPECT_EQ(appended_json(never), never_json);

    // Nested sources must come out exactly as they do alone, so both earlier strings are reused
    // inside the array.
    EXPECT_EQ(json::to_json(ServerInfo{.serverId = "srv-1",
                                       .name = "Home",
                                       .version = "0.2.1",
                                       .apiVersion = 1,
                                       .mode = ServerMode::nas,
                                       .sources = {scanned, never},
                                       .trackCount = 100,
                                       .albumCount = 10,
                                       .scanning = true}),
              R"({"serverId":"srv-1","name":"Home","version":"0.2.1","apiVersion":1,"mode":"nas",)"
              R"("sources":[)" +
                  scanned_json + "," + never_json +
                  R"(],"trackCount":100,"albumCount":10,"scanning":true})");
    // An empty list is `[]`, not `null`, and the untouched mode is written as `local`.
    EXPECT_EQ(json::to_json(ServerInfo{}),
              R"({"serverId":"","name":"","version":"","apiVersion":0,"mode":"local",)"
              R"("sources":[],"trackCount":0,"albumCount":0,"scanning":false})");
}

TEST(SourceJson, Schemas) {
    // `lastScanAt` is the last field of the record but second among the sorted `properties`.
    EXPECT_EQ(json::compose<Source>().dump(), schema_text(R"({
      "type": "object", "description": "A music folder the server scans.",
      "required": ["id", "name", "root", "online", "writable"],
      "properties": {
        "id": {"type": "integer", "format": "int64"},
        "lastScanAt": {"type": ["integer", "null"], "format": "int64",
                       "description": "Unix seconds of the last finished scan."},
        "name": {"type": "string"},
        "online": {"type": "boolean", "description":
          "False when the folder cannot be read (NAS share not mounted, disk asleep).\nIts tracks are kept but marked unavailable."},
        "root": {"type": "string"},
        "writable": {"type": "boolean", "description":
          "Tags can be written here (the folder is mounted writable). Checked after each scan."}
      }
    })"));
    EXPECT_EQ(json::compose<ServerMode>().dump(), schema_text(R"({
      "type": "string", "description": "Where this server instance runs.", "enum": ["local", "nas"]
    })"));
    // The unsigned 32-bit `apiVersion` becomes `int32` with a minimum of 0; `mode` and `sources`
    // point to their own schemas instead of repeating them.
    EXPECT_EQ(json::compose<ServerInfo>().dump(), schema_text(R"({
      "type": "object", "description": "Answer of `GET /api/info`.",
      "required": ["serverId", "name", "version", "apiVersion", "mode", "sources", "trackCount",
                   "albumCount", "scanning"],
      "properties": {
        "albumCount": {"type": "integer", "format": "int64"},
        "apiVersion": {"type": "integer", "format": "int32", "minimum": 0},
        "mode": {"$ref": "#/components/schemas/ServerMode"},
        "name": {"type": "string"},
        "scanning": {"type": "boolean", "description": "True while a library scan is running."},
        "serverId": {"type": "string", "description":
          "Permanent id of this server (created once). Clients use it to tell that two\naddresses (home network, Tailscale, VPN) reach the same server."},
        "sources": {"type": "array", "items": {"$ref": "#/components/schemas/Source"}},
        "trackCount": {"type": "integer", "format": "int64"},
        "version": {"type": "string"}
      }
    })"));
    // Names come in field order: `mode` is the fifth field and `sources` the sixth.
    EXPECT_EQ(referenced_names<ServerInfo>(), (std::vector<std::string>{"ServerMode", "Source"}));
    // Source holds just numbers, flags and text, so it refers to nothing.
    EXPECT_TRUE(referenced_names<Source>().empty());
}

}  // namespace
}  // namespace quillet::model
