/*
 * Builds an artist's background record by following a chain: a fresh cached row if there is one,
 * else the stored or searched MusicBrainz id, the artist's entry there, the Wikidata item it links
 * to, and the first Wikipedia summary with text. A link missing from the chain leaves a note in a
 * record that is still stored, while a failed request ends the call without storing a record. An
 * id found by the search is written to the catalogue before the later lookups, so their failure
 * does not lose it.
 */
#include "server/enrichment/artist_about.hpp"

#include <utility>

#include <fmt/format.h>

#include "core/text/ascii.hpp"
#include "core/text/unicode.hpp"
#include "server/enrichment/album_credits.hpp"
#include "server/enrichment/musicbrainz.hpp"
#include "server/enrichment/outside_ids.hpp"

namespace quillet::enrichment {

namespace {

// Ties together three names for one Wikipedia: the key of its sitelink in a Wikidata item, the
// code that selects its address, and the language reported with the text.
struct WikiSite {
    std::string_view site_key;
    std::string_view code;
    std::string_view bio_lang;
};

constexpr WikiSite zh_site{"zhwiki", "zh", "zh-Hant"};
constexpr WikiSite en_site{"enwiki", "en", "en"};

// Spaces become "_"; letters, digits and "()-._" stay; every other byte is %XX.
std::string encode_title(std::string_view title) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : title) {
        // Unsigned, because a UTF-8 byte above 0x7F could be negative as a plain char and would
        // index the hex table out of range.
        const auto c = static_cast<unsigned char>(ch == ' ' ? '_' : ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '(' || c == ')' || c == '-' || c == '.' ||
                           c == '_';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Upper four bits, then lower four: "é" is the bytes C3 A9 and becomes "%C3%A9".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Fills the record from MusicBrainz, then the Wikipedia summary its Wikidata item links to.
std::expected<void, std::string> fill_about(WebAccess& web, model::ArtistAbout& about,
                                            const std::string& mbid, const std::string& key) {
    auto artist = mb_get(web, "artist/" + mbid, {{"inc", "url-rels"}});
    if (!artist) return std::unexpected(artist.error());
    about.mbid = mbid;
    about.kind = text_of(member(*artist, "type"));
    about.begin = text_of(at(*artist, {"life-span", "begin"}));
    about.end = text_of(at(*artist, {"life-span", "end"}));
    // The area's name is preferred; the country field stands in only when there is none.
    about.country = text_of(at(*artist, {"area", "name"})).or_else([&] {
        return text_of(member(*artist, "country"));
    });
    if (auto note = text_of(member(*artist, "disambiguation")); note && !note->empty())
        about.disambiguation = note;
    about.links.push_back({"musicbrainz", fmt::format("{}/artist/{}", musicbrainz_site, mbid)});

    std::optional<std::string> item;
    if (const auto* relations = array_of(member(*artist, "relations"))) {
        for (const auto& relation : *relations) {
            auto resource = text_of(at(relation, {"url", "resource"}));
            auto type = text_of(member(relation, "type"));
            if (!resource || !type) continue;
            std::string kind;
            if (*type == "discogs" || *type == "youtube" || *type == "bandcamp" ||
                *type == "wikidata") {
                kind = *type;
            } else if (*type == "official homepage") {
                kind = "official";
            } else {
                continue;
            }
            // Takes what follows the last slash, so ".../wiki/Q42" gives "Q42"; without a slash
            // npos + 1 is 0 and the whole text is taken. It must run before the resource is moved
            // away below. With several such relations the last one wins.
            if (kind == "wikidata") item = resource->substr(resource->rfind('/') + 1);
            about.links.push_back({std::move(kind), std::move(*resource)});
        }
    }
    // The item id goes into a request path: any other form counts as no item.
    if (!item || !is_wikidata_item(*item)) {
        about.note = "no Wikipedia article linked on MusicBrainz";
        return {};
    }
    const ServiceUrls urls = web.urls();
    auto entity = get_json(fmt::format("{}/wiki/Special:EntityData/{}.json", urls.wikidata, *item),
                           std::nullopt);
    if (!entity) return std::unexpected(entity.error());
    const Json* sitelinks = member(member(member(*entity, "entities"), *item), "sitelinks");

    const bool zh = key == "zh-Hant";
    // The asked language comes first and the other is the fallback, so bioLang may differ from the
    // key the record is stored under.
    for (const WikiSite& site : {zh ? zh_site : en_site, zh ? en_site : zh_site}) {
        auto title = text_of(member(member(sitelinks, site.site_key), "title"));
        if (!title) continue;
        const std::string encoded = encode_title(*title);
        const std::string wiki = wikipedia_site(urls, site.code);
        // The header asks for the Traditional Chinese rendering, to agree with the "zh-Hant" label
        // given to the text.
        auto summary =
            get_json(fmt::format("{}/api/rest_v1/page/summary/{}", wiki, encoded),
                     site.code == "zh" ? std::optional<std::string>("zh-tw") : std::nullopt);
        // A failure is not treated as a missing article: moving on would cache the other
        // language's text, or the note below, for the whole lifetime.
        if (!summary) return std::unexpected(summary.error());
        auto extract = text_of(member(*summary, "extract"));
        // A blank extract counts as no article, and the other language gets its turn.
        if (!extract || text::trim(*extract).empty()) continue;
        about.bio = std::string(text::trim(*extract));
        about.bioLang = std::string(site.bio_lang);
        // When the summary names no page, the address is built from the title that was just
        // requested.
        const std::string page = text_of(at(*summary, {"content_urls", "desktop", "page"}))
                                     .value_or(fmt::format("{}/wiki/{}", wiki, encoded));
        about.links.push_back({"wikipedia", page});
        about.bioSource = page;
        return {};
    }
    about.note = "no Wikipedia summary found";
    return {};
}

}  // namespace

// The result doubles as the cache key, so "zh-TW" and "zh-Hans" share one stored row. The prefix
// test minds case: "ZH" gives "en".
std::string language_key(std::string_view lang) {
    return lang.starts_with("zh") ? "zh-Hant" : "en";
}

std::expected<Json, std::string> get_json(const std::string& url,
                                          const std::optional<std::string>& language) {
    auto request = WebAccess::agent(url);
    request.headers = {{"Accept", "application/json"}};
    if (language) request.headers.emplace_back("Accept-Language", *language);
    auto response = curl::perform(request);
    // An answer whose body broke off still has its status, and the status decides, as for
    // MusicBrainz: only a request that got no status line is unreachable.
    const long status = response ? response->status : response.error().status;
    if (status == 0)
        return std::unexpected(
            fmt::format("{} is not reachable: {}", url, response.error().message));
    if (status < 200 || status > 299)
        return std::unexpected(fmt::format("{} answered {}", url, status));
    // Reached only with a success status whose body could not be read whole, so there is nothing
    // to parse.
    if (!response) return std::unexpected(response.error().message);
    try {
        return Json::parse(response->body);
    } catch (const Json::exception& e) {
        // Malformed JSON becomes an ordinary error, so callers need not catch parse exceptions.
        return std::unexpected(std::string(e.what()));
    }
}

std::expected<std::optional<std::string>, std::string> search_artist(WebAccess& web,
                                                                     const std::string& name) {
    // Inside the quoted phrase a backslash would escape what follows it (the closing quote
    // included), so it is escaped; double quotes are left out.
    std::string cleaned;
    for (const char c : name) {
        if (c == '"') continue;
        if (c == '\\') cleaned += '\\';
        cleaned += c;
    }
    auto answer =
        mb_get(web, "artist", {{"query", fmt::format("artist:\"{}\"", cleaned)}, {"limit", "5"}});
    if (!answer) return std::unexpected(answer.error());
    // Compares with the name as given, not with the cleaned one: the quotes are dropped for the
    // query only.
    const auto same = [&](const Json* value) {
        auto text = text_of(value);
        return text && text::equal_ignoring_ascii_case(*text, name);
    };
    // Points into the parsed answer, which must outlive this list.
    std::vector<const Json*> kept;
    if (const auto* artists = array_of(member(*answer, "artists"))) {
        for (const auto& artist : *artists) {
            const auto score = integer_of(member(artist, "score"));
            if (!score || *score < 95) continue;
            bool matches = same(member(artist, "name"));
            if (const auto* aliases = array_of(member(artist, "aliases")))
                for (const auto& alias : *aliases)
                    matches = matches || same(member(alias, "name"));
            // An artist is added once however many of its aliases match, so the size below counts
            // distinct artists.
            if (matches) kept.push_back(&artist);
        }
    }
    // With two or more equal names nothing tells which is meant, and a guess would be written to
    // the catalogue as this artist's id.
    if (kept.size() != 1) return std::nullopt;
    auto id = text_of(member(*kept.front(), "id"));
    // The id goes into a request path: any other form counts as none.
    if (id && !is_mbid(*id)) id.reset();
    return id;
}

std::expected<model::ArtistAbout, std::string> artist_about(catalogue::Library& library,
                                                            WebAccess& web, std::int64_t artist_id,
                                                            std::string_view lang, bool refresh) {
    const std::string key = language_key(lang);
    if (!refresh) {
        auto row = library.artist_about_row(artist_id, key);
        if (!row) return std::unexpected(row.error().message);
        // Fresh means strictly younger than the lifetime; at exactly that age the row is fetched
        // anew.
        if (*row && web.clock().unix_seconds() - (*row)->fetched_at < cache_lifetime_seconds) {
            // A row that no longer deserialises is passed over and replaced by the fetch below.
            if (auto cached = model::ArtistAbout::deserialize((*row)->data)) return *cached;
        }
    }
    auto artist = library.artist_identity(artist_id);
    if (!artist) return std::unexpected(artist.error().message);
    // Checked before the first request, so an unknown id costs no web traffic.
    if (!*artist) return std::unexpected("artist not found");

    model::ArtistAbout about;
    about.artistId = artist_id;
    about.fetchedAt = web.clock().unix_seconds();
    std::optional<std::string> mbid = (*artist)->mb_artist_id;
    // A stored id may come from a file's tags: only a well-formed one goes into a request, and
    // the id the search finds replaces it, so that the next fetch need not search again.
    std::optional<std::string> malformed;
    // Empties mbid, which sends the call into the search, and keeps the old text so that the
    // update can name the value it replaces.
    if (mbid && !is_mbid(*mbid)) malformed = std::exchange(mbid, std::nullopt);
    if (!mbid) {
        auto found = search_artist(web, (*artist)->name);
        if (!found) return std::unexpected(found.error());
        mbid = *found;
        // A failed write is ignored: the id still serves this call, and only the saving of a later
        // search is lost.
        if (mbid) (void)library.set_artist_mbid_if_unset(artist_id, *mbid, malformed);
    }
    if (mbid) {
        if (auto filled = fill_about(web, about, *mbid, key); !filled)
            return std::unexpected(filled.error());
    } else {
        about.note = "no unambiguous MusicBrainz match for this name";
    }
    // Records holding just a note are stored too, so an artist without a match is not searched
    // again until the row expires or a refresh is asked for.
    if (auto stored =
            library.store_artist_about(artist_id, key, about.fetchedAt, about.serialize());
        !stored) {
        return std::unexpected(stored.error().message);
    }
    return about;
}

}  // namespace quillet::enrichment
