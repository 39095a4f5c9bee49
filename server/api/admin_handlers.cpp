#include "server/api/admin_handlers.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "model/admin_json.hpp"
#include "model/duplicates_json.hpp"
#include "model/query_records.hpp"
#include "server/api/catalogue_reply.hpp"
#include "server/api/rescan_queue.hpp"
#include "server/api/settings_body.hpp"
#include "server/catalogue/settings_json.hpp"
#include "server/http/extract.hpp"

namespace quillet::api {

namespace {

using catalogue::Library;

constexpr std::int64_t kReviewLimit = 100;

// The review list's filters, compared exactly; the empty text lists every album.
constexpr std::array<std::string_view, 9> kIssueFilters = {
    "", "any", "cover", "year", "label", "genre", "incomplete", "damaged", "unavailable"};

bool known_issue(std::string_view issue) {
    return std::find(kIssueFilters.begin(), kIssueFilters.end(), issue) != kIssueFilters.end();
}

// The settings object: keys ascending (the map's order), values as compact JSON.
http::Reply settings_reply(const catalogue::Settings& settings) {
    return http::json_reply(catalogue::settings_json(settings));
}

}  // namespace

http::Reply admin_status(const AppState& state, const http::Request&) {
    // Only whether a key is found leaves this function; the key itself is never shown.
    const bool key_set = state.library->acoustid_key().has_value();
    return catalogue_reply(state, [&](Library& library) -> catalogue::Result<model::AdminStatus> {
        auto health = library.library_health();
        if (!health) return std::unexpected(std::move(health.error()));
        return model::AdminStatus{
            .health = *health,
            .scan = library.scan_progress(),
            .lastScans = library.last_scans(),
            .uptimeSecs = static_cast<std::int64_t>(library.uptime_secs()),
            .acoustidKeySet = key_set,
        };
    });
}

http::Reply admin_albums(const AppState& state, const http::Request& request) {
    auto query = http::query<model::AdminAlbumsQuery>(request);
    if (!query) return std::move(query.error());
    const std::string issue = query->issue.value_or("");
    if (!known_issue(issue)) return http::error_reply(400, "unknown issue filter");
    const std::string text = query->q.value_or("");
    const std::int64_t offset = query->offset.value_or(0);
    const std::int64_t limit = query->limit.value_or(kReviewLimit);
    return catalogue_reply(
        state, [&](Library& library) { return library.review_albums(issue, text, offset, limit); });
}

http::Reply admin_duplicates(const AppState& state, const http::Request&) {
    return catalogue_reply(state, [](Library& library) { return library.duplicate_albums(); });
}

http::Reply get_settings(const AppState& state, const http::Request&) {
    auto settings = db(*state.library, [](Library& library) { return library.settings(); });
    if (!settings) return std::move(settings.error());
    return settings_reply(*settings);
}

// Any key and any value are accepted; null deletes. The answer is the whole store after the
// write, read in the same blocking task.
http::Reply put_settings(const AppState& state, const http::Request& request) {
    auto body = http::json_body<SettingsChanges>(request);
    if (!body) return std::move(body.error());
    const catalogue::Settings changes = body->to_settings();
    auto settings =
        db(*state.library, [&](Library& library) -> catalogue::Result<catalogue::Settings> {
            if (auto written = library.put_settings(changes); !written) {
                return std::unexpected(std::move(written.error()));
            }
            return library.settings();
        });
    if (!settings) return std::move(settings.error());
    return settings_reply(*settings);
}

// Queues the request for the scan loop without waiting; a queue whose reader has ended is
// reported through `started` only, still with 202.
http::Reply rescan(const AppState& state, const http::Request& request) {
    auto query = http::query<model::RescanQuery>(request);
    if (!query) return std::move(query.error());
    const bool full = query->full.value_or(false);
    return http::record_reply(model::RescanResult{.started = state.rescan_tx->send(full)}, 202);
}

}  // namespace quillet::api
