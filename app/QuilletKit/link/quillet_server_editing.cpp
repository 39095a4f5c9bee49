/*
 * Sends the calls that edit tags, fetch outside details, and read or change settings. Request
 * bodies are built as JSON objects, and optional members are appended only when given, so the
 * server can tell "absent" from "empty". Calls with a typed reply go through fetch; those that
 * need only success or failure go through perform. Slow lookups pass their own longer inactivity
 * limits.
 */
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/link/rest_decoding.hpp"
#include "app/QuilletKit/types/any_codable_value.hpp"

// The tag editing, enrichment, settings and rescan operations of the REST facade.
namespace quillet::kit {

// Both flags are sent on each call, whether true or false, so the server need not assume a
// default.
void QuilletServer::editTags(const std::vector<std::int64_t>& trackIds, const TagEditFields& edit,
                             const std::optional<QByteArray>& cover, bool removeCover, bool dryRun,
                             Completion<schemas::TagEditResult> done) const {
    JsonValue::Object body{{"trackIds", idList(trackIds)},
                           {"edit", edit.json()},
                           {"dryRun", dryRun},
                           {"removeCover", removeCover}};
    // Raw bytes have no JSON form, hence base64: the bytes 1, 2, 3 become "AQID". A cover that is
    // present but empty still adds the member.
    if (cover) body.emplace_back("coverBase64", JsonValue(cover->toBase64().toStdString()));
    fetch("POST", "api/tags/edit", {}, JsonValue(std::move(body)), standardLimit, std::move(done));
}

void QuilletServer::undoTagEdit(std::int64_t trackId, Completion<schemas::Track> done) const {
    // Posts an empty object, not an empty body.
    fetch("POST", "api/tracks/" + decimal(trackId) + "/tags/undo", {},
          JsonValue(JsonValue::Object{}), standardLimit, std::move(done));
}

void QuilletServer::matchAlbum(std::int64_t id, Completion<schemas::AlbumMatchResult> done) const {
    fetch("GET", "api/albums/" + decimal(id) + "/match", {}, std::nullopt, matchLimit,
          std::move(done));
}

void QuilletServer::enrichAlbum(std::int64_t id, const QString& releaseId, bool cover,
                                bool onlyMissing,
                                const std::optional<std::vector<std::string>>& fields, bool dryRun,
                                Completion<schemas::TagEditResult> done) const {
    JsonValue::Object body{{"releaseId", text(releaseId)},
                           {"cover", cover},
                           {"onlyMissing", onlyMissing},
                           {"dryRun", dryRun}};
    // An empty list is sent as [], which differs from leaving the member out.
    if (fields) {
        JsonValue::Array names;
        for (const auto& field : *fields)
            names.emplace_back(field);
        body.emplace_back("fields", JsonValue(std::move(names)));
    }
    fetch("POST", "api/albums/" + decimal(id) + "/enrich", {}, JsonValue(std::move(body)),
          enrichLimit, std::move(done));
}

void QuilletServer::albumCredits(std::int64_t id, bool refresh,
                                 Completion<schemas::AlbumCredits> done) const {
    // Refreshing changes the method while the path stays the same; artistAbout below instead stays
    // with GET and adds a query item.
    fetch(refresh ? "POST" : "GET", "api/albums/" + decimal(id) + "/credits", {}, std::nullopt,
          creditsLimit, std::move(done));
}

void QuilletServer::artistAbout(std::int64_t id, const QString& lang, bool refresh,
                                Completion<schemas::ArtistAbout> done) const {
    QueryItems query{{"lang", lang}};
    if (refresh) query.emplace_back("refresh", "true");
    fetch("GET", "api/artists/" + decimal(id) + "/about", query, std::nullopt, creditsLimit,
          std::move(done));
}

// Fetches all settings and picks one out locally, so each call costs a full read. A missing key is
// a success with no value; only a failed request or decoding gives an error.
void QuilletServer::setting(const std::string& key,
                            Completion<std::optional<std::string>> done) const {
    // The type is spelled out because it cannot be deduced from a lambda.
    fetch<std::map<std::string, AnyCodableValue>>(
        "GET", "api/settings", {}, std::nullopt, standardLimit,
        [key, done = std::move(done)](auto settings) {
            if (!settings) return done(std::unexpected(std::move(settings.error())));
            const auto found = settings->find(key);
            if (found == settings->end() || found->second.kind != AnyCodableValue::Kind::string)
                return done(std::optional<std::string>());
            done(std::optional<std::string>(found->second.string));
        });
}

// Sends an object with just this one key. An empty string is stored as text, and only a missing
// value becomes null: {"theme": null} deletes "theme".
void QuilletServer::setSetting(const std::string& key, const std::optional<std::string>& value,
                               Completion<void> done) const {
    perform("PUT", "api/settings", {},
            JsonValue(JsonValue::Object{{key, value ? JsonValue(*value) : JsonValue()}}),
            std::move(done));
}

// The flag is sent as text even when false, giving ?full=false. Completion reports that the server
// accepted the request; the reply's content is not looked at.
void QuilletServer::rescan(bool full, Completion<void> done) const {
    perform("POST", "api/library/rescan", {{"full", full ? "true" : "false"}}, std::nullopt,
            std::move(done));
}

}  // namespace quillet::kit
