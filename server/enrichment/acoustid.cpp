/*
 * Sends one fingerprint to AcoustID and picks the best recording from the JSON reply. A request
 * that fails, a body that is not JSON and a status other than "ok" each end the lookup with a
 * sentence. Only a reply that gets past these is searched, and finding no recording in it is a
 * success with an empty value, not an error.
 */
#include "server/enrichment/acoustid.hpp"

#include <fmt/format.h>

#include "server/enrichment/reply_json.hpp"

namespace quillet::enrichment {

std::expected<std::optional<Recognized>, std::string> acoustid_lookup(
    WebAccess& web, const std::string& key, std::uint64_t duration,
    const std::string& fingerprint) {
    auto request = WebAccess::agent(fmt::format("{}/lookup", web.urls().acoustid));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    // The fingerprint can be a long text, so the parameters travel in the form body and not in the
    // address.
    request.body = curl::form_encode({{"client", key},
                                      {"duration", std::to_string(duration)},
                                      {"fingerprint", fingerprint},
                                      {"meta", "recordings releaseids"},
                                      {"format", "json"}});
    auto response = web.gated(web.acoustid_gate(), std::move(request));
    if (!response) {
        // Reached, but its body broke off: the answer cannot be read.
        if (response.error().answered) {
            return std::unexpected(
                fmt::format("AcoustID sent something unexpected: {}", response.error().message));
        }
        return std::unexpected(
            fmt::format("AcoustID is not reachable: {}", response.error().message));
    }
    Json answer;
    try {
        answer = Json::parse(response->body);
    } catch (const Json::exception& e) {
        return std::unexpected(fmt::format("AcoustID sent something unexpected: {}", e.what()));
    }
    // A reply without a status text fails here too, because an empty optional differs from "ok".
    if (text_of(member(answer, "status")) != "ok") {
        const std::string message =
            text_of(at(answer, {"error", "message"})).value_or("unknown error");
        // The wording decides: a message with "invalid API key" or "client" anywhere in it becomes
        // the sentence about Settings, and other messages are passed on as AcoustID wrote them.
        if (message.find("invalid API key") != std::string::npos ||
            message.find("client") != std::string::npos) {
            return std::unexpected("the AcoustID key was refused; check it in Settings");
        }
        return std::unexpected(fmt::format("AcoustID: {}", message));
    }
    std::optional<Recognized> best;
    double best_value = 0;
    if (const auto* results = array_of(member(answer, "results"))) {
        for (const auto& result : *results) {
            const double score = number_of(member(result, "score")).value_or(0.0);
            // A result without a numeric score counts as 0.0 and is dropped here.
            if (score < 0.5) continue;
            const auto* recordings = array_of(member(result, "recordings"));
            if (!recordings) continue;
            for (const auto& recording : *recordings) {
                auto id = text_of(member(recording, "id"));
                if (!id) continue;
                Recognized found{.recording_id = std::move(*id), .release_ids = {}};
                if (const auto* releases = array_of(member(recording, "releases"))) {
                    for (const auto& release : *releases)
                        if (auto rid = text_of(member(release, "id")))
                            found.release_ids.push_back(std::move(*rid));
                }
                // The number of releases decides between close scores: 0.90 with 30 releases gives
                // 0.930 and beats 0.92 with 5 releases, which gives 0.925. Repeated release ids
                // count each time.
                const double value = score + 0.001 * static_cast<double>(found.release_ids.size());
                if (!best || value > best_value) {
                    best = std::move(found);
                    best_value = value;
                }
            }
        }
    }
    return best;
}

}  // namespace quillet::enrichment
