/*
 * Maps each browsing call to a GET route and lets fetch decode the reply into the type the
 * completion expects. Paths are relative, and raw joins them onto the server's base. These calls
 * send no body and use the standard inactivity limit, apart from probe, which takes its limit from
 * the caller. The helper for requests whose reply content does not matter is also defined here.
 */
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/rest_decoding.hpp"

// The browse operations of the REST facade.
namespace quillet::kit {
namespace {

// Keeps the order of the query's items and any repeated names, because it appends to a list
// instead of filling a map.
QueryItems listItems(const ListQuery& query) {
    QueryItems items;
    for (const auto& [name, value] : query.items())
        items.emplace_back(QString::fromStdString(name), QString::fromStdString(value));
    return items;
}

}  // namespace

// Success depends on the session's result alone: the reply bytes are dropped without decoding, so
// an empty or non-JSON body still succeeds.
void QuilletServer::perform(QByteArray method, const QString& path, const QueryItems& query,
                            const std::optional<JsonValue>& body, Completion<void> done) const {
    raw(std::move(method), path, query, body, standardLimit,
        [done = std::move(done)](RestResult result) {
            if (!result) return done(std::unexpected(std::move(result.error())));
            // The empty braces build an expected that holds no error, which is how success looks
            // for void.
            done({});
        });
}

void QuilletServer::info(Completion<schemas::ServerInfo> done) const {
    fetch("GET", "api/info", {}, std::nullopt, standardLimit, std::move(done));
}

// Asks the same route as info but goes through raw, because the caller only wants to know whether
// a usable server answers: the error is discarded, and a reply that does not decode counts as no
// server.
void QuilletServer::probe(std::chrono::milliseconds limit,
                          std::function<void(std::optional<schemas::ServerInfo>)> done) const {
    raw("GET", "api/info", {}, std::nullopt, limit, [done = std::move(done)](RestResult result) {
        if (!result) return done(std::nullopt);
        // A JSON null, like every failure, yields nothing.
        auto info = decodeReply<schemas::ServerInfo>(*result);
        if (!info) return done(std::nullopt);
        done(std::move(*info));
    });
}

void QuilletServer::albums(const ListQuery& query, Completion<schemas::AlbumPage> done) const {
    fetch("GET", "api/albums", listItems(query), std::nullopt, standardLimit, std::move(done));
}

void QuilletServer::album(std::int64_t id, Completion<schemas::AlbumDetail> done) const {
    fetch("GET", "api/albums/" + decimal(id), {}, std::nullopt, standardLimit, std::move(done));
}

// The id sits in the middle of the path: 42 gives api/albums/42/similar.
void QuilletServer::similarAlbums(std::int64_t id,
                                  Completion<std::vector<schemas::Album>> done) const {
    fetch("GET", "api/albums/" + decimal(id) + "/similar", {}, std::nullopt, standardLimit,
          std::move(done));
}

// Both items are sent on each call, so page 2 in "en" asks for api/feed?page=2&lang=en.
void QuilletServer::feed(std::int64_t page, const QString& lang,
                         Completion<schemas::FeedPage> done) const {
    fetch("GET", "api/feed", {{"page", decimal(page)}, {"lang", lang}}, std::nullopt, standardLimit,
          std::move(done));
}

void QuilletServer::recommendations(
    const QString& lang, Completion<std::vector<schemas::RecommendationSection>> done) const {
    fetch("GET", "api/recommendations", {{"lang", lang}}, std::nullopt, standardLimit,
          std::move(done));
}

// Filters and paging travel in the query as for albums; only the route and the page type differ.
void QuilletServer::artists(const ListQuery& query, Completion<schemas::ArtistPage> done) const {
    fetch("GET", "api/artists", listItems(query), std::nullopt, standardLimit, std::move(done));
}

void QuilletServer::artist(std::int64_t id, Completion<schemas::ArtistDetail> done) const {
    fetch("GET", "api/artists/" + decimal(id), {}, std::nullopt, standardLimit, std::move(done));
}

void QuilletServer::tracks(const ListQuery& query, Completion<schemas::TrackPage> done) const {
    fetch("GET", "api/tracks", listItems(query), std::nullopt, standardLimit, std::move(done));
}

void QuilletServer::track(std::int64_t id, Completion<schemas::Track> done) const {
    fetch("GET", "api/tracks/" + decimal(id), {}, std::nullopt, standardLimit, std::move(done));
}

void QuilletServer::genres(Completion<std::vector<schemas::Genre>> done) const {
    fetch("GET", "api/genres", {}, std::nullopt, standardLimit, std::move(done));
}

// The text goes in as a query item, not as part of the path, so a slash in it cannot change the
// route.
void QuilletServer::search(const QString& text, std::int64_t limit,
                           Completion<schemas::SearchResult> done) const {
    fetch("GET", "api/search", {{"q", text}, {"limit", decimal(limit)}}, std::nullopt,
          standardLimit, std::move(done));
}

// The route lies under api/focus, unlike the other top-level lists.
void QuilletServer::facets(Completion<schemas::Facets> done) const {
    fetch("GET", "api/focus/facets", {}, std::nullopt, standardLimit, std::move(done));
}

// The enum's raw value becomes the last path segment, so those values must match the server's
// route names.
void QuilletServer::smart(SmartList list, Completion<std::vector<schemas::Track>> done) const {
    fetch("GET", "api/smart/" + QString::fromUtf8(rawValue(list)), {}, std::nullopt, standardLimit,
          std::move(done));
}

}  // namespace quillet::kit
