/*
 * Pins what the assistant gets to see: tool names and their order, the layout of each schema,
 * selected argument schemas and the merging done by list_props. The tests build the catalogue
 * afresh and look tools up by name through find_tool. Many checks compare dumped JSON, so a
 * reworded description or an added member fails them just like a changed type.
 */
#include "mcp/tool_catalogue.hpp"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillet::mcp::tools {
namespace {

// Returns a reference into `tools`, not a copy, so the catalogue must outlive the result; the
// tests hold it in a local variable for that reason. An unknown name throws, which fails the
// calling test.
const Json& find_tool(const Json& tools, const std::string& name) {
    for (const Json& tool : tools)
        if (tool["name"] == name) return tool;
    throw std::runtime_error("no tool " + name);
}

// Lists the member names in iteration order. Comparing the whole list catches a surplus member as
// well as a lacking one.
std::vector<std::string> keys(const Json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items())
        out.push_back(key);
    return out;
}

TEST(ToolCatalogue, EighteenToolsInOrderWithCompleteSchemas) {
    const Json tools = definitions();
    std::vector<std::string> names;
    for (const Json& tool : tools) {
        names.push_back(tool["name"]);
        EXPECT_EQ(keys(tool), (std::vector<std::string>{"description", "inputSchema", "name"}));
        EXPECT_EQ(keys(tool["inputSchema"]),
                  (std::vector<std::string>{"properties", "required", "type"}));
        EXPECT_EQ(tool["inputSchema"]["type"], "object");
        // Argument schemas may use just the five members named below. A new one, such as "minimum"
        // on limit, fails with the message "limit.minimum" until it is added to the set.
        for (const auto& [property, schema] : tool["inputSchema"]["properties"].items()) {
            for (const auto& [member, value] : schema.items()) {
                EXPECT_TRUE(
                    (std::set<std::string>{"default", "description", "enum", "items", "type"}
                         .contains(member)))
                    << property << "." << member;
                // Only dry_run carries a default, and it is true.
                if (member == "default") {
                    // One comparison covers both name and value: a default of 50 on limit would
                    // give "limit=50". dump() keeps the quotes of a string, so the text "true"
                    // instead of the boolean fails as well.
                    EXPECT_EQ(property + "=" + value.dump(), "dry_run=true");
                }
            }
        }
        // Every required argument is a declared one.
        for (const Json& required : tool["inputSchema"]["required"])
            EXPECT_TRUE(tool["inputSchema"]["properties"].contains(required));
    }
    EXPECT_EQ(names, (std::vector<std::string>{
                         "library_overview", "search", "list_albums", "list_tracks", "list_artists",
                         "get_album", "similar_albums", "get_recommendations", "edit_tags",
                         "set_cover", "find_album_on_musicbrainz", "fill_album_from_musicbrainz",
                         "undo_tag_edit", "list_playlists", "get_playlist", "create_playlist",
                         "add_to_playlist", "set_playlist_tracks"}));
    // Tools without arguments still carry an empty object and an empty array; null in either place
    // would change the text.
    for (const char* name : {"library_overview", "get_recommendations", "list_playlists"}) {
        EXPECT_EQ(find_tool(tools, name)["inputSchema"].dump(),
                  R"({"properties":{},"required":[],"type":"object"})");
    }
    EXPECT_EQ(find_tool(tools, "fill_album_from_musicbrainz")["inputSchema"]["required"].dump(),
              R"(["album_id","release_id"])");
    EXPECT_EQ(find_tool(tools, "create_playlist")["inputSchema"]["required"].dump(),
              R"(["name","track_ids"])");
    EXPECT_EQ(find_tool(tools, "set_playlist_tracks")["inputSchema"]["required"].dump(),
              R"(["playlist_id","track_ids"])");
}

TEST(ToolCatalogue, ListToolsShareTheirPagingProperties) {
    const Json tools = definitions();
    const Json& albums = find_tool(tools, "list_albums")["inputSchema"]["properties"];
    const Json& tracks = find_tool(tools, "list_tracks")["inputSchema"]["properties"];
    // The nine shared properties and sort make 10; list_tracks has four more of its own, which
    // gives 14.
    EXPECT_EQ(albums.size(), 10u);
    EXPECT_EQ(tracks.size(), 14u);
    for (const char* shared : {"limit", "offset", "order", "genre", "label", "year_from", "year_to",
                               "folder", "missing"})
        EXPECT_EQ(albums[shared], tracks[shared]) << shared;
    EXPECT_EQ(albums["sort"]["enum"].dump(), R"(["artist","title","year","added"])");
    EXPECT_EQ(tracks["sort"]["enum"].dump(),
              R"(["title","artist","album","year","added","duration"])");
    // list_artists does not use the shared set: its limit has no description, while the one of
    // list_albums below has.
    EXPECT_EQ(find_tool(tools, "list_artists")["inputSchema"]["properties"].dump(),
              R"({"limit":{"type":"integer"},"offset":{"type":"integer"},)"
              R"("sort":{"enum":["name","albums"],"type":"string"}})");
    EXPECT_EQ(albums["order"].dump(), R"({"enum":["asc","desc"],"type":"string"})");
    EXPECT_EQ(albums["limit"].dump(),
              R"({"description":"How many (default 50, at most 200).","type":"integer"})");
}

TEST(ToolCatalogue, ListPropsTakesOverExtraMembers) {
    EXPECT_EQ(list_props(Json()).size(), 9u);
    EXPECT_EQ(list_props(Json("x")).size(), 9u);
    // A property of the same name is swapped whole, not merged: the shared description of limit is
    // gone and just the given type is left. The last check shows that a later call starts from the
    // shared set again.
    const Json replaced = list_props(Json{{"limit", {{"type", "string"}}}});
    EXPECT_EQ(replaced["limit"].dump(), R"({"type":"string"})");
    EXPECT_EQ(list_props(Json())["limit"]["type"], "integer");
}

TEST(ToolCatalogue, TagFieldSchemasFollowTheServersRecord) {
    const Json tools = definitions();
    // Members are dumped in alphabetical order, so a new argument belongs at its sorted place in
    // this text. Only track_ids is required; dry_run may be left out because its default is the
    // preview.
    EXPECT_EQ(find_tool(tools, "edit_tags")["inputSchema"].dump(),
              R"({"properties":{"album":{"type":"string"},"album_artist":{"type":"string"},)"
              R"("artists":{"description":"Track artists; replaces the existing ones.",)"
              R"("items":{"type":"string"},"type":"array"},)"
              R"("composers":{"items":{"type":"string"},"type":"array"},)"
              R"("disc_no":{"description":"0 removes it.","type":"integer"},)"
              R"("dry_run":{"default":true,"description":"true (default) only previews what )"
              R"(would change. Set false to write into the files, after the user has seen the )"
              R"(preview.","type":"boolean"},)"
              R"("genres":{"description":"Replaces the existing genres. One genre per entry.",)"
              R"("items":{"type":"string"},"type":"array"},"label":{"type":"string"},)"
              R"("title":{"description":"Track title. Empty string removes it.","type":"string"},)"
              R"("track_ids":{"description":"Tracks to edit (at most 1000). The same values are )"
              R"(applied to all of them; edit single tracks for per-track values like title or )"
              R"(track number.","items":{"type":"integer"},"type":"array"},)"
              R"("track_no":{"description":"0 removes it.","type":"integer"},)"
              R"("year":{"description":"0 removes it.","type":"integer"}},)"
              R"("required":["track_ids"],"type":"object"})");
    // These names are camelCase (albumArtist, trackNo), unlike the snake_case arguments of
    // edit_tags (album_artist, track_no), so the two lists cannot be exchanged.
    EXPECT_EQ(find_tool(tools, "fill_album_from_musicbrainz")["inputSchema"]["properties"]["fields"]
                  .dump(),
              R"({"description":"Limit to these fields.","items":{"enum":["title","artists",)"
              R"("album","albumArtist","trackNo","discNo","year","genres","label"],)"
              R"("type":"string"},"type":"array"})");
}

}  // namespace
}  // namespace quillet::mcp::tools
