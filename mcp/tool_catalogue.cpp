/*
 * Builds the JSON descriptions of the tools that a client receives for tools/list: a name, a text
 * for the model and a schema of the arguments. Small helpers make the schema pieces, tool
 * assembles one entry, and definitions collects the entries in a fixed order. The tag arguments
 * come from the TagEdit field list through tag_edit_properties and release_fields. The schemas
 * inform the client and nothing here checks a call, so limits and defaults written in them have to
 * agree with the code that runs the tools.
 */
#include "mcp/tool_catalogue.hpp"

#include <initializer_list>
#include <utility>

#include "mcp/tag_edit_fields.hpp"

namespace quillet::mcp::tools {

namespace {

// Returns a fresh value, so a caller may add members to it without touching another tool's schema.
Json typed(const char* type) {
    return Json{{"type", type}};
}

Json described(const char* type, const char* description) {
    return Json{{"description", description}, {"type", type}};
}

Json one_of(std::initializer_list<const char*> values) {
    Json schema = typed("string");
    // Made an array before the loop, so an empty list would give [] rather than no enum.
    schema["enum"] = Json::array();
    for (const char* value : values)
        schema["enum"].push_back(value);
    return schema;
}

Json list_of(const char* type) {
    return Json{{"items", typed(type)}, {"type", "array"}};
}

// Tells the client what leaving the argument out means; for edit_tags and set_cover it matches the
// true that their code passes to flag.
Json dry_run(const char* description) {
    return Json{{"default", true}, {"description", description}, {"type", "boolean"}};
}

Json album_id_only() {
    return Json{{"album_id", typed("integer")}};
}

Json playlist_and_tracks() {
    return Json{{"playlist_id", typed("integer")}, {"track_ids", list_of("integer")}};
}

Json edit_tags_properties() {
    // Starts from the generated schemas, then adds texts to some of them; album, album_artist,
    // label and composers keep their bare type.
    Json properties = tag_edit_properties();
    const std::pair<const char*, const char*> descriptions[] = {
        {"title", "Track title. Empty string removes it."},
        {"artists", "Track artists; replaces the existing ones."},
        {"track_no", "0 removes it."},
        {"disc_no", "0 removes it."},
        {"year", "0 removes it."},
        {"genres", "Replaces the existing genres. One genre per entry."},
    };
    // The names are the argument spellings ("track_no"), not the server's. Indexing creates a
    // member that does not exist, so a misspelt name would add a property with a description and
    // no type.
    for (const auto& [name, description] : descriptions)
        properties[name]["description"] = description;
    // The assignment replaces the whole member, so the description has to be added after it.
    properties["track_ids"] = list_of("integer");
    properties["track_ids"]["description"] =
        "Tracks to edit (at most 1000). The same values are applied to all of them; edit single "
        "tracks for per-track values like title or track number.";
    properties["dry_run"] = dry_run(
        "true (default) only previews what would change. Set false to write into the "
        "files, after the user has seen the preview.");
    return properties;
}

Json release_fields_property() {
    Json items = typed("string");
    // These are the server's spellings, such as "albumArtist", whereas edit_tags names the same
    // field "album_artist".
    items["enum"] = release_fields();
    return Json{{"description", "Limit to these fields."}, {"items", items}, {"type", "array"}};
}

}  // namespace

// An empty required list still appears as "required": []. The names in it should exist in
// properties; nothing checks that.
Json tool(std::string name, std::string description, Json properties,
          std::vector<std::string> required) {
    return Json{{"description", std::move(description)},
                {"inputSchema",
                 {{"properties", std::move(properties)},
                  {"required", std::move(required)},
                  {"type", "object"}}},
                {"name", std::move(name)}};
}

// Joins the paging and filter arguments common to list_albums and list_tracks with those of one
// tool: for list_tracks 9 shared plus 5 extra, 14 in all. A name in both takes the schema from
// extra.
Json list_props(Json extra) {
    Json properties = {
        {"limit", described("integer", "How many (default 50, at most 200).")},
        {"offset", described("integer", "Skip this many (for paging).")},
        {"order", one_of({"asc", "desc"})},
        {"genre", described("string", "Genre name(s), comma separated.")},
        {"label", described("string", "Label name(s), comma separated.")},
        {"year_from", typed("integer")},
        {"year_to", typed("integer")},
        {"folder", described("string", "Folder prefix inside the music folder.")},
        {"missing",
         described("string",
                   "Only items missing at least one of these fields, comma separated: artwork, "
                   "year, genre, label, composer, trackNo.")},
    };
    // Extra was passed by value, so its schemas can be moved out; anything but an object adds
    // nothing.
    if (extra.is_object())
        for (auto& [name, schema] : extra.items())
            properties[name] = std::move(schema);
    return properties;
}

// The list is rebuilt on each call. A client sends these names back in tools/call, so a rename
// here has to be made in the dispatch too.
Json definitions() {
    // An empty object rather than null, because it becomes the "properties" of the tools without
    // arguments.
    const Json none = Json::object();
    Json tools = Json::array();
    tools.push_back(tool(
        "library_overview",
        "Start here. Server info, counts, the genres in the library, and how many tracks are "
        "missing each kind of data (cover, year, genre, label, composer, track number, incomplete "
        "tags). Use it to decide what to complete or organize.",
        none, {}));
    // In a braced list, pairs that start with a string become the members of a JSON object; the
    // properties written inline below rely on that.
    tools.push_back(
        tool("search",
             "Search tracks, albums and artists by text (title, artist, album, "
             "composer; Chinese and Japanese work).",
             {{"query", typed("string")}, {"limit", described("integer", "Per kind, default 20.")}},
             {"query"}));
    tools.push_back(tool("list_albums",
                         "List albums, with filters. Use `missing` (for example \"artwork\" or "
                         "\"year,label\") to find albums to complete.",
                         list_props({{"sort", one_of({"artist", "title", "year", "added"})}}), {}));
    tools.push_back(tool(
        "list_tracks",
        "List tracks with their tags, quality and folder. Filter by artist_id, album_id, genre, "
        "year range, label, folder, `missing` fields, or `tags_incomplete` (title, artist or "
        "album missing in the file).",
        list_props({
            {"sort", one_of({"title", "artist", "album", "year", "added", "duration"})},
            {"artist_id", typed("integer")},
            {"album_id", typed("integer")},
            {"sample_rate", described("string", "Hz, comma separated, e.g. 96000,192000.")},
            {"tags_incomplete", typed("boolean")},
        }),
        {}));
    // Offers paging and sorting but no filters and no order, so it does not use list_props.
    tools.push_back(tool("list_artists", "List artists with album and track counts.",
                         {{"limit", typed("integer")},
                          {"offset", typed("integer")},
                          {"sort", one_of({"name", "albums"})}},
                         {}));
    tools.push_back(tool("get_album",
                         "One album with all its tracks (ids, titles, tags, file names).",
                         album_id_only(), {"album_id"}));
    tools.push_back(tool("similar_albums",
                         "Albums like the given one (same artist, shared genre, label, decade).",
                         album_id_only(), {"album_id"}));
    tools.push_back(tool("get_recommendations",
                         "The For You rows the apps show (what the library suggests from the "
                         "listening history).",
                         none, {}));
    // The schema marks track_ids alone as required. That at least one tag field must be given is
    // checked by edit_tags, which answers with an error.
    tools.push_back(tool(
        "edit_tags",
        "Edit FLAC tags (title, artists, album, album artist, track/disc number, year, genres, "
        "label, composers) and write them into the files. Audio data is never modified; the old "
        "tags are kept so undo_tag_edit can bring them back. Previews by default (dry_run=true): "
        "call once to preview, show the user the changes, then call again with dry_run=false. "
        "Fields you leave out are not changed. Fails with a clear message for read-only music "
        "folders and for files that need repair first.",
        edit_tags_properties(), {"track_ids"}));
    // The schema does not say that image_path or remove is needed; the description does, and
    // set_cover enforces it. image_url is left out because set_cover refuses it.
    tools.push_back(tool(
        "set_cover",
        "Set or remove the front cover of tracks (the same image for all given tracks, normally "
        "one album). Give a local image file (`image_path`, on the machine running quillet-mcp), "
        "JPEG or PNG up to 16 MB, or `remove: true`. Previews by default (dry_run=true).",
        {{"track_ids", list_of("integer")},
         {"image_path", described("string", "Absolute path of a JPEG or PNG file.")},
         {"remove", described("boolean", "Remove the front cover instead.")},
         {"dry_run", dry_run("true (default) only previews. Set false to write.")}},
        {"track_ids"}));
    // First of two steps: the next tool requires a release_id taken from these candidates, with
    // the user's choice in between.
    tools.push_back(
        tool("find_album_on_musicbrainz",
             "Looks an album up on MusicBrainz: recognizes up to 8 tracks by their sound (AcoustID "
             "fingerprints, when the server has an AcoustID key) and searches by name. Returns "
             "candidate releases with a 0-1 score, how many local tracks were recognized on each, "
             "date, country, label and track count. Takes 5-20 seconds. Show the user the top "
             "candidates and let them choose unless one is clearly right (score above 0.9 with "
             "recognized tracks).",
             album_id_only(), {"album_id"}));
    tools.push_back(tool(
        "fill_album_from_musicbrainz",
        "Fills an album's tags from a MusicBrainz release chosen from find_album_on_musicbrainz: "
        "per track title, artist, track and disc number, plus album, album artist, year, genres, "
        "label, and optionally the front cover from the Cover Art Archive. Tracks are paired by "
        "fingerprint, then number, then title. Previews by default (dry_run=true): show the user "
        "the changes, then call again with dry_run=false. only_missing keeps values the files "
        "already have. Undo per track with undo_tag_edit.",
        {{"album_id", typed("integer")},
         {"release_id", described("string", "MusicBrainz release id (from the candidates).")},
         {"cover", described("boolean", "Also set the front cover (default false).")},
         {"only_missing", described("boolean", "Only fill empty fields (default false).")},
         {"fields", release_fields_property()},
         {"dry_run", dry_run("true (default) only previews. Set false to write.")}},
        {"album_id", "release_id"}));
    // Takes a single track, so undoing an edit of 12 tracks needs 12 calls. There is no dry_run,
    // as undo_tag_edit acts at once.
    tools.push_back(tool("undo_tag_edit",
                         "Undo the last edit of one track (tags and cover): puts back what the "
                         "file had before. Can be repeated to go further back (the last 20 edits "
                         "are kept).",
                         {{"track_id", typed("integer")}}, {"track_id"}));
    tools.push_back(tool("list_playlists", "All playlists with track counts.", none, {}));
    tools.push_back(tool("get_playlist", "A playlist with its tracks.",
                         {{"playlist_id", typed("integer")}}, {"playlist_id"}));
    tools.push_back(tool("create_playlist",
                         "Create a new playlist from track ids (in order). Use it after sorting "
                         "the library into groups (by genre, mood, era, quality...). Tell the user "
                         "the playlist name and why these tracks belong together.",
                         {{"name", typed("string")}, {"track_ids", list_of("integer")}},
                         {"name", "track_ids"}));
    tools.push_back(tool("add_to_playlist",
                         "Append tracks to an existing playlist (not Favorites).",
                         playlist_and_tracks(), {"playlist_id", "track_ids"}));
    // Same schema as add_to_playlist; the name and description alone tell the model that the
    // present tracks are replaced, not extended.
    tools.push_back(tool("set_playlist_tracks",
                         "Replace all tracks of a playlist (not Favorites). Use it to reorder or "
                         "clean a playlist you made.",
                         playlist_and_tracks(), {"playlist_id", "track_ids"}));
    return tools;
}

}  // namespace quillet::mcp::tools
