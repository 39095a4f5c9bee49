#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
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

// Spaces the requests to one service at least `interval` apart across all threads, counted where
// the service sees them: from the moment each request goes out on its connection, so that a slow
// set-up (loading libcurl, resolving, connecting) of one request does not bring the next one
// closer to it. A caller takes its turn (`wait_turn`), then starts its request with
// `wait_to_send` as the request's before-send hook. Locks are held only while a caller waits.
class RateGate {
  public:
    explicit RateGate(std::chrono::nanoseconds interval) : interval_(interval) {}
    // Blocks until the caller may start its request, at least `interval` after the previous
    // caller's turn, and records this turn: callers arriving together set up one after another.
    void wait_turn(const Clock& clock);
    // Blocks until `interval` has passed since the previous request went out, and records that
    // this one goes out now. Called when the connection is up (curl::Request::before_send).
    void wait_to_send(const Clock& clock);

  private:
    std::chrono::nanoseconds interval_;
    std::mutex turn_mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_turn_;
    std::mutex send_mutex_;
    std::optional<std::chrono::steady_clock::time_point> last_sent_;
};

using Perform = std::function<std::expected<curl::Response, curl::Error>(const curl::Request&)>;

class WebAccess {
  public:
    // `urls` is called for every request, so a changed setting counts at the next one. `perform`
    // makes the gated requests (tests slow it down).
    WebAccess(std::function<ServiceUrls()> urls, Clock clock, Perform perform = curl::perform);

    ServiceUrls urls() const { return urls_(); }
    const Clock& clock() const { return clock_; }
    RateGate& musicbrainz_gate() { return musicbrainz_gate_; }
    RateGate& acoustid_gate() { return acoustid_gate_; }

    // A GET of `url` with the client settings shared by every request: a 30 s limit for the
    // whole exchange, redirects followed, and the product's user agent.
    static curl::Request agent(std::string url);

    // Makes `request` through `gate`: its turn first, then the interval since the gate's previous
    // request went out, once its connection is up.
    std::expected<curl::Response, curl::Error> gated(RateGate& gate, curl::Request request);

  private:
    std::function<ServiceUrls()> urls_;
    Clock clock_;
    Perform perform_;
    RateGate musicbrainz_gate_{std::chrono::seconds(1) + std::chrono::nanoseconds(100'000'000)};
    RateGate acoustid_gate_{std::chrono::nanoseconds(350'000'000)};
};

}  // namespace quillet::enrichment
