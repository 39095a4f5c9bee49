/*
 * Fetches JSON from MusicBrainz and turns each outcome into a parsed document or a sentence of
 * error text. mb_get runs mb_attempt in a loop; an attempt builds a fresh request, passes it
 * through the MusicBrainz gate and sorts the result by status. The two are tied by the wording of
 * mb_busy, which mb_get recognises by a word inside it. lucene stands apart and prepares text for
 * a search term.
 */
#include "server/enrichment/musicbrainz.hpp"

#include <fmt/format.h>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace quillet::enrichment {

namespace {

std::expected<Json, std::string> mb_attempt(WebAccess& web, std::string_view path,
                                            const curl::Pairs& query) {
    auto request = WebAccess::agent(fmt::format("{}/{}", web.urls().musicbrainz, path));
    request.headers = {{"Accept", "application/json"}};
    request.query = {{"fmt", "json"}};
    request.query.insert(request.query.end(), query.begin(), query.end());
    auto response = web.gated(web.musicbrainz_gate(), std::move(request));
    // An answer whose body broke off still has its status, and the status decides: the bodies
    // of error answers are never read, and a success body that cannot be read is unexpected.
    const long status = response ? response->status : response.error().status;
    // Status 0 is taken as no answer at all. It is tested before the other codes, as it would
    // otherwise fall under the below-200 check and be reported as an answer.
    if (status == 0) {
        return std::unexpected(
            fmt::format("MusicBrainz is not reachable: {}", response.error().message));
    }
    if (status == 404) return std::unexpected("not found on MusicBrainz");
    if (status == 503) return std::unexpected(std::string(mb_busy));
    if (status < 200 || status > 299)
        return std::unexpected(fmt::format("MusicBrainz answered {}", status));
    if (!response) {
        return std::unexpected(
            fmt::format("MusicBrainz sent something unexpected: {}", response.error().message));
    }
    try {
        return Json::parse(response->body);
    } catch (const Json::exception& e) {
        return std::unexpected(fmt::format("MusicBrainz sent something unexpected: {}", e.what()));
    }
}

}  // namespace

std::expected<Json, std::string> mb_get(WebAccess& web, std::string_view path,
                                        const curl::Pairs& query) {
    for (int attempt = 0;; ++attempt) {
        auto answer = mb_attempt(web, path, query);
        // The word "busy" in the error text decides on a retry, so rewording mb_busy without it
        // would end the retries. attempt starts at 0, so the fourth try is returned whatever it
        // gave.
        if (answer || answer.error().find("busy") == std::string::npos || attempt >= 3) {
            return answer;
        }
        web.clock().sleep(std::chrono::seconds(2) * (1 << attempt));
    }
}

std::string lucene(std::string_view text) {
    static constexpr std::string_view special = "+-&|!(){}[]^\"~*?:\\/";
    std::string out;
    bool pending_space = false;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = text::next_code_point(text, i);
        const std::string_view bytes = text.substr(i, c.length);
        i += c.length;
        // The test for values below 0x80 comes before the cast to char; without it U+012B would be
        // cut down to 0x2B and taken for a plus sign. Invalid sequences are not separators and are
        // copied as they stand.
        const bool space =
            c.valid && (text::is_white_space(c.value) ||
                        (c.value < 0x80 &&
                         special.find(static_cast<char>(c.value)) != std::string_view::npos));
        if (space) {
            // A separator is only remembered and is written in front of the next kept character,
            // so none appears at either end: "AC/DC (live)" gives "AC DC live".
            pending_space = !out.empty();
            continue;
        }
        if (pending_space) out += ' ';
        pending_space = false;
        out.append(bytes);
    }
    return out;
}

}  // namespace quillet::enrichment
