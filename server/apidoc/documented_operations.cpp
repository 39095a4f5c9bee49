/*
 * Keeps the hand-written part of the API document as one constant table and gives two ways to read
 * it. The table is built on first use and does not change afterwards, so both functions hand out
 * views into the same storage instead of copies. One returns the whole table in its written order,
 * the other searches it for a single method and path pair. What is found here supplies the texts,
 * statuses and byte media type from which operation_object builds an operation, while parameters,
 * body and record schemas come from the route's description.
 */
#include "server/apidoc/documented_operations.hpp"

namespace quillet::apidoc {

namespace {

// Owns the table as a function-local static, so it exists before the first caller sees it, even if
// that caller runs during the initialisation of another file's globals. The language also makes
// the first call safe to race: one thread builds the table while the others wait. The texts are
// views of string literals, which live as long as the program; a text built at run time would need
// an owner that lives as long.
const std::vector<DocumentedOperation>& operations() {
    // The fields are positional: method, path, operation id, summary, statuses, then the optional
    // byte media type. An empty summary leaves that member out of the operation, and a \n in a
    // summary is a real line break in the text. The media type covers replies below 400 only. For
    // example, streamTrack names 200, 206, 404 and 410 with audio/flac: where the route answers
    // all four, 200 and 206 get audio/flac and 404 and 410 get the JSON error record.
    static const std::vector<DocumentedOperation> table = {
        {"GET",
         "/api/info",
         "getInfo",
         "Server name, version, protocol version, sources and totals.",
         {200}},
        {"GET",
         "/api/admin/status",
         "adminStatus",
         "What needs attention in the library, and the state of scans (for the web admin page).",
         {200}},
        {"GET",
         "/api/admin/albums",
         "adminAlbums",
         "Albums with what is missing or wrong in each (for the web admin page).",
         {200}},
        {"GET",
         "/api/admin/duplicates",
         "adminDuplicates",
         "Albums that look like the same album: files split by inconsistent tags, copies in "
         "several\nfolders, or different editions. Only reports; nothing is merged or deleted.",
         {200}},
        {"GET",
         "/api/albums/{id}/credits",
         "albumCredits",
         "Credits of an album (cached; fetched from MusicBrainz the first time). 404 when the "
         "album\nhas no MusicBrainz release yet and no sure match exists (pick one with Find Album "
         "Info).",
         {200, 404}},
        {"POST",
         "/api/albums/{id}/credits",
         "refreshAlbumCredits",
         "Fetches the credits again from MusicBrainz.",
         {200, 404}},
        {"GET",
         "/api/artists/{id}/about",
         "artistAbout",
         "Background on an artist: MusicBrainz facts and a Wikipedia summary (with its source "
         "link).",
         {200, 404}},
        {"POST",
         "/api/admin/id3-repair",
         "repairId3",
         "Removes the ID3 tag from FLAC files that start with one (they cannot be "
         "tag-edited\notherwise). The FLAC data is untouched and verified; the removed tag is kept "
         "for undo.",
         {200}},
        {"POST",
         "/api/tracks/{id}/id3/undo",
         "undoId3Repair",
         "Puts back the ID3 tag removed by the last repair of this track.",
         {200, 409}},
        {"POST",
         "/api/tags/edit",
         "editTags",
         "Edits FLAC tags of one or many tracks and writes them into the files. The audio "
         "frames\nare copied unchanged and verified; the old tag block is kept for undo. "
         "Use\n`dryRun: true` to preview the changes first. Folders mounted read-only report an "
         "error.",
         {200}},
        {"POST",
         "/api/tracks/{id}/tags/undo",
         "undoTagEdit",
         "Puts back the tags this track had before its last edit.",
         {200, 409}},
        {"GET",
         "/api/albums/{id}/match",
         "matchAlbum",
         "Looks the album up on MusicBrainz: AcoustID fingerprints of up to 8 tracks (when "
         "an\nAcoustID key is set, setting `acoustidKey`) plus a name search. Takes several "
         "seconds\n(MusicBrainz allows one request per second).",
         {200, 502}},
        {"POST",
         "/api/albums/{id}/enrich",
         "enrichAlbum",
         "Fills the album's tags (and optionally its cover) from a MusicBrainz release. "
         "Each\ntrack gets its own title, number and artist; preview with `dryRun: true`. "
         "Tracks\nthat match nothing on the release are reported and left alone. Undo per track.",
         {200, 502}},
        {"GET", "/api/albums", "listAlbums", "", {200}},
        {"GET", "/api/albums/{id}", "getAlbum", "", {200, 404}},
        {"GET",
         "/api/albums/{id}/similar",
         "similarAlbums",
         "Albums like this one: same artist first, then shared genres, label and decade.",
         {200}},
        {"GET",
         "/api/recommendations",
         "getRecommendations",
         "For You rows: albums picked from your plays, favorites, skips, co-listening and "
         "credits,\neach row with the reason it is there.",
         {200}},
        {"GET",
         "/api/feed",
         "getFeed",
         "The endless For You feed: album rows and playable Daily Mixes, each with its reason.",
         {200}},
        {"GET", "/api/artists", "listArtists", "", {200}},
        {"GET", "/api/artists/{id}", "getArtist", "", {200, 404}},
        {"GET", "/api/tracks", "listTracks", "", {200}},
        {"GET", "/api/tracks/{id}", "getTrack", "", {200, 404}},
        {"GET", "/api/genres", "listGenres", "", {200}},
        {"GET",
         "/api/search",
         "search",
         "Substring search over titles, artists, albums and composers.",
         {200}},
        {"GET", "/api/focus/facets", "getFacets", "", {200}},
        {"GET", "/api/playlists", "listPlaylists", "", {200}},
        {"POST", "/api/playlists", "createPlaylist", "", {201}},
        {"GET", "/api/playlists/{id}", "getPlaylist", "", {200, 404}},
        {"PUT", "/api/playlists/{id}", "updatePlaylist", "", {200, 404}},
        {"DELETE",
         "/api/playlists/{id}",
         "deletePlaylist",
         "Deletes a manual playlist (Favorites cannot be deleted).",
         {204, 404}},
        {"POST", "/api/playlists/{id}/tracks", "addPlaylistTracks", "", {200, 404}},
        {"PUT", "/api/favorites/{track_id}", "addFavorite", "", {204}},
        {"DELETE", "/api/favorites/{track_id}", "removeFavorite", "", {204}},
        {"GET", "/api/smart/{kind}", "getSmartPlaylist", "Built-in smart playlists.", {200}},
        {"GET",
         "/api/artwork/{hash}",
         "getArtwork",
         "JPEG cover art by content hash (immutable, cache forever).",
         {200, 404},
         "image/jpeg"},
        {"GET",
         "/api/stream/{id}",
         "streamTrack",
         "The track for playback, Range supported. FLAC: normalized stream (`fLaC` + STREAMINFO "
         "+\noriginal audio frames). ALAC: `moov` moved to the front. WAV / AIFF: the file as it "
         "is.",
         {200, 206, 404, 410},
         "audio/flac"},
        {"GET",
         "/api/stream/{id}/original",
         "streamOriginal",
         "The original file, unchanged (for debugging).",
         {200, 404},
         "audio/flac"},
        {"POST", "/api/library/rescan", "rescanLibrary", "", {202}},
        {"GET", "/api/settings", "getSettings", "Key-value settings shared by clients.", {200}},
        {"PUT",
         "/api/settings",
         "putSettings",
         "Merges the given keys; a null value deletes a key. Returns all settings.",
         {200}},
        {"GET", "/api/zones", "listZones", "", {200}},
        {"GET", "/api/zones/{id}", "getZone", "", {200, 404}},
        {"GET", "/api/zones/{id}/queue", "getQueue", "", {200, 404}},
        {"POST",
         "/api/zones/{id}/command",
         "zoneCommand",
         "Same commands as `zone.command` on the WebSocket (handy for curl).",
         {200, 404}},
    };
    // Returned by reference, so every caller reads the same vector. The vector must stay constant,
    // because growing it could move the entries and leave earlier spans and pointers dangling.
    return table;
}

}  // namespace

// Moving an entry in the table changes the order seen here, but not what find_operation returns as
// long as its method and path pair is unique. The span owns nothing and may be kept while the
// program runs, up to the destruction of its statics.
std::span<const DocumentedOperation> documented_operations() {
    return operations();
}

// The path is compared as pattern text, not matched against a request: "/api/albums/{id}" finds
// getAlbum, while "/api/albums/7" finds nothing. The placeholder's name counts too, so a route
// written with "{track_id}" needs an entry spelled the same way. The pointer refers into the
// shared table, so the caller must not delete it.
const DocumentedOperation* find_operation(std::string_view method, std::string_view path) {
    for (const auto& operation : operations()) {
        // Both parts are needed, because one path can carry several operations:
        // "/api/playlists/{id}" has entries for GET, PUT and DELETE. The comparison is
        // case-sensitive, so "get" matches none of them. If a pair were entered twice, the first
        // entry would win and the second would never be found.
        if (operation.method == method && operation.path == path) return &operation;
    }
    // Null is the ordinary answer for a route without an entry, so callers have to test it before
    // reading the result.
    return nullptr;
}

}  // namespace quillet::apidoc
