/*
 * Turns playlist, favourite and zone calls into an HTTP method, a path and, where needed, a JSON
 * body. Calls with a result go through fetch, which decodes the reply into the completion's type;
 * those without one go through perform. Nothing is kept between calls, and both success and
 * failure reach the caller through the completion alone. The fetch template is defined in
 * rest_decoding.hpp, so that header has to be included here.
 */
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/rest_decoding.hpp"

// The playlist, favourite and zone operations of the REST facade.
namespace quillet::kit {

void QuilletServer::playlists(Completion<std::vector<schemas::Playlist>> done) const {
    fetch("GET", "api/playlists", {}, std::nullopt, standardLimit, std::move(done));
}

void QuilletServer::playlist(std::int64_t id, Completion<schemas::PlaylistDetail> done) const {
    fetch("GET", "api/playlists/" + decimal(id), {}, std::nullopt, standardLimit, std::move(done));
}

// An empty track list is still sent, as "trackIds":[], so the key is present in every case.
void QuilletServer::createPlaylist(const QString& name, const std::vector<std::int64_t>& trackIds,
                                   Completion<schemas::PlaylistDetail> done) const {
    fetch("POST", "api/playlists", {},
          JsonValue(JsonValue::Object{{"name", text(name)}, {"trackIds", idList(trackIds)}}),
          standardLimit, std::move(done));
}

// Shares its method and path with setPlaylistTracks; only the key in the body tells the two apart.
// Sending just "name" keeps the tracks out of the request.
void QuilletServer::renamePlaylist(std::int64_t id, const QString& name,
                                   Completion<schemas::PlaylistDetail> done) const {
    fetch("PUT", "api/playlists/" + decimal(id), {},
          JsonValue(JsonValue::Object{{"name", text(name)}}), standardLimit, std::move(done));
}

void QuilletServer::setPlaylistTracks(std::int64_t id, const std::vector<std::int64_t>& trackIds,
                                      Completion<schemas::PlaylistDetail> done) const {
    fetch("PUT", "api/playlists/" + decimal(id), {},
          JsonValue(JsonValue::Object{{"trackIds", idList(trackIds)}}), standardLimit,
          std::move(done));
}

// Posts to the /tracks path below the playlist, unlike setPlaylistTracks, which puts its list to
// the playlist itself.
void QuilletServer::addToPlaylist(std::int64_t id, const std::vector<std::int64_t>& trackIds,
                                  Completion<schemas::PlaylistDetail> done) const {
    fetch("POST", "api/playlists/" + decimal(id) + "/tracks", {},
          JsonValue(JsonValue::Object{{"trackIds", idList(trackIds)}}), standardLimit,
          std::move(done));
}

void QuilletServer::deletePlaylist(std::int64_t id, Completion<void> done) const {
    perform("DELETE", "api/playlists/" + decimal(id), {}, std::nullopt, std::move(done));
}

// The wanted state lies in the HTTP method, so no body is needed: track 5 gives PUT
// api/favorites/5 to set and DELETE on the same path to clear.
void QuilletServer::setFavorite(std::int64_t trackId, bool favorite, Completion<void> done) const {
    perform(favorite ? "PUT" : "DELETE", "api/favorites/" + decimal(trackId), {}, std::nullopt,
            std::move(done));
}

void QuilletServer::zones(Completion<std::vector<schemas::ZoneState>> done) const {
    fetch("GET", "api/zones", {}, std::nullopt, standardLimit, std::move(done));
}

// Zone ids are free text and may hold slashes or spaces, so they are encoded as one segment:
// "mac-a/b c" becomes mac-a%2Fb%20c. Unencoded, the slash would change the path.
void QuilletServer::queue(const std::string& zoneId, Completion<schemas::Queue> done) const {
    fetch("GET", "api/zones/" + pathSegment(QString::fromStdString(zoneId)) + "/queue", {},
          std::nullopt, standardLimit, std::move(done));
}

// The command supplies its own JSON fields, so a new kind of command needs no change here. The
// reply is decoded as the zone's state.
void QuilletServer::command(const std::string& zoneId, const ZoneCommand& zoneCommand,
                            Completion<schemas::ZoneState> done) const {
    fetch("POST", "api/zones/" + pathSegment(QString::fromStdString(zoneId)) + "/command", {},
          JsonValue(zoneCommand.fields()), standardLimit, std::move(done));
}

}  // namespace quillet::kit
