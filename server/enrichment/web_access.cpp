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

void RateGate::wait_turn(const Clock& clock) {
    std::lock_guard lock(mutex_);
    if (last_) {
        const auto elapsed = clock.now() - *last_;
        if (elapsed < interval_) clock.sleep(interval_ - elapsed);
    }
    last_ = clock.now();
}

WebAccess::WebAccess(std::function<ServiceUrls()> urls, Clock clock)
    : urls_(std::move(urls)), clock_(std::move(clock)) {}

curl::Request WebAccess::agent(std::string url) {
    curl::Request request;
    request.url = std::move(url);
    request.user_agent = fmt::format("Quillet/{} ( {} )", product_version, contact);
    request.timeout = std::chrono::seconds(30);
    request.follow_redirects = true;
    return request;
}

}  // namespace quillet::enrichment
