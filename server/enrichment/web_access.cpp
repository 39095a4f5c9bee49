/*
 * Builds the requests to outside services and holds back those to the throttled ones. A gated
 * request passes its gate twice: once before set-up begins, and again through the before-send hook
 * when it is about to go out. Both steps use the same spacing rule but keep separate locks and
 * times.
 */
#include "server/enrichment/web_access.hpp"

#include <thread>

#include <fmt/format.h>

namespace quillet::enrichment {

namespace {

constexpr std::string_view product_version = "0.2.1";
// Where the services' operators can reach the people behind this client.
constexpr std::string_view contact = "https://quillet.app/contact";

}  // namespace

std::string wikipedia_site(const ServiceUrls& urls, std::string_view code) {
    if (urls.wikipedia) return fmt::format("{}/{}", *urls.wikipedia, code);
    return fmt::format("https://{}.wikipedia.org", code);
}

Clock Clock::system() {
    return Clock{
        .now = [] { return std::chrono::steady_clock::now(); },
        .sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); },
        .unix_seconds =
            [] {
                const auto s = std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
                return s < 0 ? std::int64_t{0} : static_cast<std::int64_t>(s);
            },
    };
}

namespace {

// Sleeps until `interval` after `last` (when there is one) and records the moment after that.
void space(std::optional<std::chrono::steady_clock::time_point>& last,
           std::chrono::nanoseconds interval, const Clock& clock) {
    // With an interval of 1.1 s and 0.3 s elapsed, this sleeps 0.8 s; the first caller has no
    // earlier moment and passes at once.
    if (last) {
        const auto elapsed = clock.now() - *last;
        if (elapsed < interval) clock.sleep(interval - elapsed);
    }
    // The clock is read again after the sleep, so that oversleeping cannot shorten the next gap.
    last = clock.now();
}

}  // namespace

void RateGate::wait_turn(const Clock& clock) {
    // The lock is held through the sleep, which makes later callers queue behind this one.
    std::lock_guard lock(turn_mutex_);
    space(last_turn_, interval_, clock);
}

void RateGate::wait_to_send(const Clock& clock) {
    std::lock_guard lock(send_mutex_);
    space(last_sent_, interval_, clock);
}

WebAccess::WebAccess(std::function<ServiceUrls()> urls, Clock clock, Perform perform)
    : urls_(std::move(urls)), clock_(std::move(clock)), perform_(std::move(perform)) {}

std::expected<curl::Response, curl::Error> WebAccess::gated(RateGate& gate, curl::Request request) {
    gate.wait_turn(clock_);
    // The hook refers to `gate` and this object, so both must outlive the call to `perform_`.
    request.before_send = [&] { gate.wait_to_send(clock_); };
    return perform_(request);
}

curl::Request WebAccess::agent(std::string url) {
    curl::Request request;
    request.url = std::move(url);
    request.user_agent = fmt::format("Quillet/{} ( {} )", product_version, contact);
    request.timeout = std::chrono::seconds(30);
    request.follow_redirects = true;
    return request;
}

}  // namespace quillet::enrichment
