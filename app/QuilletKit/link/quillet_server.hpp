#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/QuilletKit/link/rest_session.hpp"
#include "app/QuilletKit/link/url_building.hpp"
#include "app/QuilletKit/link/zone_command.hpp"
#include "app/QuilletKit/types/client_enums.hpp"
#include "app/QuilletKit/types/json_value.hpp"
#include "app/QuilletKit/types/list_query.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletKit/types/tag_edit_fields.hpp"

// The app's client of one library server's REST API.
namespace quillet::kit {

// What an operation hands over: its result, or the error (a reply outside 200 to 299, a
// transport failure or time-out, a body that has no JSON form, a reply that does not decode).
template <class T>
using Completion = std::function<void(std::expected<T, LinkError>)>;

// The REST facade of one server: its base address (scheme, host, port, no path), the addresses
// derived from it, and the request routine that every REST operation goes through. A cheap value:
// copies share the session, and two facades are equal when their base addresses are. The app
// makes one `RestSession` and gives it to every facade it makes (switching servers makes a new
// facade on the same session). Operations are asynchronous: they return at once and call their
// completion later, on the session's thread; a facade's operations may be used only there.
class QuilletServer {
  public:
    static constexpr int defaultPort = 8840;

    QuilletServer(QUrl baseURL, std::shared_ptr<RestSession> session);

    // http://127.0.0.1:8840, the server on this computer.
    static QUrl localDefaultURL();

    const QUrl& baseURL() const { return baseURL_; }

    // The base joined with "ws", scheme "wss" for an "https" base and "ws" otherwise.
    QUrl webSocketURL() const;
    // api/artwork/<key>?size=<size>; nothing without a key.
    std::optional<QUrl> artworkURL(const std::optional<QString>& key, int size) const;
    // api/stream/<id>.
    QUrl streamURL(std::int64_t trackId) const;
    // `text` as an address relative to the base (an absolute one stays as it is); the base
    // itself when the text is no URL.
    QUrl resolve(const QString& text) const;

    // The request routine: `path` (relative, encoded) and `query` joined onto the base; `body`
    // written as compact JSON. Hands over the bytes of a 2xx reply or the error.
    void raw(QByteArray method, const QString& path, const QueryItems& query,
             const std::optional<JsonValue>& body, std::chrono::milliseconds inactivityLimit,
             RestCompletion completion) const;

    // ----- operations, one per route; inactivity limit 60 s unless said otherwise

    void info(Completion<schemas::ServerInfo> done) const;
    // GET api/info with `limit`; nothing on any failure (and for a JSON null).
    void probe(std::chrono::milliseconds limit,
               std::function<void(std::optional<schemas::ServerInfo>)> done) const;
    void albums(const ListQuery& query, Completion<schemas::AlbumPage> done) const;
    void album(std::int64_t id, Completion<schemas::AlbumDetail> done) const;
    void similarAlbums(std::int64_t id, Completion<std::vector<schemas::Album>> done) const;
    void feed(std::int64_t page, const QString& lang, Completion<schemas::FeedPage> done) const;
    void recommendations(const QString& lang,
                         Completion<std::vector<schemas::RecommendationSection>> done) const;
    void artists(const ListQuery& query, Completion<schemas::ArtistPage> done) const;
    void artist(std::int64_t id, Completion<schemas::ArtistDetail> done) const;
    void tracks(const ListQuery& query, Completion<schemas::TrackPage> done) const;
    void track(std::int64_t id, Completion<schemas::Track> done) const;
    void genres(Completion<std::vector<schemas::Genre>> done) const;
    void search(const QString& text, std::int64_t limit,
                Completion<schemas::SearchResult> done) const;
    void facets(Completion<schemas::Facets> done) const;
    void smart(SmartList list, Completion<std::vector<schemas::Track>> done) const;

    void playlists(Completion<std::vector<schemas::Playlist>> done) const;
    void playlist(std::int64_t id, Completion<schemas::PlaylistDetail> done) const;
    void createPlaylist(const QString& name, const std::vector<std::int64_t>& trackIds,
                        Completion<schemas::PlaylistDetail> done) const;
    void renamePlaylist(std::int64_t id, const QString& name,
                        Completion<schemas::PlaylistDetail> done) const;
    void setPlaylistTracks(std::int64_t id, const std::vector<std::int64_t>& trackIds,
                           Completion<schemas::PlaylistDetail> done) const;
    void addToPlaylist(std::int64_t id, const std::vector<std::int64_t>& trackIds,
                       Completion<schemas::PlaylistDetail> done) const;
    void deletePlaylist(std::int64_t id, Completion<void> done) const;
    // PUT to mark the track as a favourite, DELETE to unmark it.
    void setFavorite(std::int64_t trackId, bool favorite, Completion<void> done) const;

    void zones(Completion<std::vector<schemas::ZoneState>> done) const;
    // The zone id goes into the path as one percent-encoded segment.
    void queue(const std::string& zoneId, Completion<schemas::Queue> done) const;
    void command(const std::string& zoneId, const ZoneCommand& command,
                 Completion<schemas::ZoneState> done) const;

    // "coverBase64" only when a cover is given.
    void editTags(const std::vector<std::int64_t>& trackIds, const TagEditFields& edit,
                  const std::optional<QByteArray>& cover, bool removeCover, bool dryRun,
                  Completion<schemas::TagEditResult> done) const;
    void undoTagEdit(std::int64_t trackId, Completion<schemas::Track> done) const;
    // Inactivity limit 180 s: the server looks the album up before it answers.
    void matchAlbum(std::int64_t id, Completion<schemas::AlbumMatchResult> done) const;
    // Inactivity limit 600 s; "fields" only when given.
    void enrichAlbum(std::int64_t id, const QString& releaseId, bool cover, bool onlyMissing,
                     const std::optional<std::vector<std::string>>& fields, bool dryRun,
                     Completion<schemas::TagEditResult> done) const;
    // Inactivity limit 120 s; GET reads the stored credits, POST (refresh) fetches them anew.
    void albumCredits(std::int64_t id, bool refresh, Completion<schemas::AlbumCredits> done) const;
    // Inactivity limit 120 s; "refresh=true" only when refreshing.
    void artistAbout(std::int64_t id, const QString& lang, bool refresh,
                     Completion<schemas::ArtistAbout> done) const;
    // The setting's text; nothing when it is missing or not a JSON string.
    void setting(const std::string& key, Completion<std::optional<std::string>> done) const;
    // Stores the text, or deletes the key (sent as null) when there is none.
    void setSetting(const std::string& key, const std::optional<std::string>& value,
                    Completion<void> done) const;
    void rescan(bool full, Completion<void> done) const;

    static constexpr std::chrono::milliseconds standardLimit{std::chrono::seconds(60)};
    static constexpr std::chrono::milliseconds matchLimit{std::chrono::seconds(180)};
    static constexpr std::chrono::milliseconds enrichLimit{std::chrono::seconds(600)};
    static constexpr std::chrono::milliseconds creditsLimit{std::chrono::seconds(120)};

    friend bool operator==(const QuilletServer& a, const QuilletServer& b) {
        return a.baseURL_ == b.baseURL_;
    }

  private:
    // One request whose reply decodes into T (defined in rest_decoding.hpp).
    template <class T>
    void fetch(QByteArray method, const QString& path, const QueryItems& query,
               const std::optional<JsonValue>& body, std::chrono::milliseconds limit,
               Completion<T> done) const;
    // One request whose reply is ignored.
    void perform(QByteArray method, const QString& path, const QueryItems& query,
                 const std::optional<JsonValue>& body, Completion<void> done) const;

    QUrl baseURL_;
    std::shared_ptr<RestSession> session_;
};

}  // namespace quillet::kit
