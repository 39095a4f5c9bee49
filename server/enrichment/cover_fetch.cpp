/*
 * Walks a list of image addresses until one answers 200 and returns that body as Base64, keeping
 * an archive that answered without an image apart from one that could not be reached.
 */
#include "server/enrichment/cover_fetch.hpp"

#include <span>

#include "core/text/base64.hpp"

namespace quillet::enrichment {

namespace {

constexpr std::size_t max_cover_bytes = 15 * 1024 * 1024;

}  // namespace

CoverOutcome fetch_cover(const std::vector<std::string>& addresses) {
    CoverOutcome outcome;
    bool answered = false;
    std::string last_error;
    for (const auto& address : addresses) {
        auto request = WebAccess::agent(address);
        request.max_body = max_cover_bytes;
        auto response = curl::perform(request);
        // An answer whose body broke off was still an answer: the archive is reachable.
        if (response || response.error().answered) answered = true;
        if (!response) {
            last_error = response.error().message;
            continue;
        }
        if (response->status != 200) continue;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(response->body.data());
        outcome.base64 = text::base64_encode(std::span(bytes, response->body.size()));
        return outcome;
    }
    // A single answer from any address, even a 404, leaves this unset; an empty outcome then means
    // that no cover was found.
    if (!answered && !addresses.empty()) outcome.unreachable = last_error;
    return outcome;
}

}  // namespace quillet::enrichment
