#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lib/curl/http_request.hpp"

// What the enrichment reaches outside the process: the web services' base addresses, the clocks,
// and the rate gates of the throttled services. One `WebAccess` lives for the whole server and
// is shared by every thread.
namespace quillet::enrichment {

// Base addresses, used exactly as given (no trailing slash removed).
struct ServiceUrls {
    std::string musicbrainz = "https://musicbrainz.org/ws/2";
    std::string acoustid = "https://api.acoustid.org/v2";
    std::string coverart = "https://coverartarchive.org";
    std::string wikidata = "https://www.wikidata.org";
    // None: the public Wikipedia site of each language ("https://en.wikipedia.org"); a base: the
    // language code is its first path segment ("{base}/en").
    std::optional<std::string> wikipedia;
};

// The public sites that the links in records point to; they never follow the settings above.
inline constexpr std::string_view musicbrainz_site = "https://musicbrainz.org";

// The Wikipedia site of a language code ("en", "zh"), without a trailing slash.
std::string wikipedia_site(const ServiceUrls& urls, std::string_view code);

struct Clock {
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(std::chrono::nanoseconds)> sleep;
    std::function<std::int64_t()> unix_seconds;  // 0 before 1970

    static Clock system();
};

// Spaces the starts of requests to one service at least `interval` apart across all threads.
// The lock is held only while a caller waits for its turn.
class RateGate {
  public:
    explicit RateGate(std::chrono::nanoseconds interval) : interval_(interval) {}
    // Blocks until the caller may start its request, and records that start.
    void wait_turn(const Clock& clock);

  private:
    std::chrono::nanoseconds interval_;
    std::mutex mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_;
};

class WebAccess {
  public:
    // `urls` is called for every request, so a changed setting counts at the next one.
    WebAccess(std::function<ServiceUrls()> urls, Clock clock);

    ServiceUrls urls() const { return urls_(); }
    const Clock& clock() const { return clock_; }
    RateGate& musicbrainz_gate() { return musicbrainz_gate_; }
    RateGate& acoustid_gate() { return acoustid_gate_; }

    // A GET of `url` with the client settings shared by every request: a 30 s limit for the
    // whole exchange, redirects followed, and the product's user agent.
    static curl::Request agent(std::string url);

  private:
    std::function<ServiceUrls()> urls_;
    Clock clock_;
    RateGate musicbrainz_gate_{std::chrono::seconds(1) + std::chrono::nanoseconds(100'000'000)};
    RateGate acoustid_gate_{std::chrono::nanoseconds(350'000'000)};
};

}  // namespace quillet::enrichment
