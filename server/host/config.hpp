#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/source.hpp"
#include "server/enrichment/web_access.hpp"

// The server's configuration, read once at start-up from the QUILLET_* environment.
namespace quillet::host {

// Looks up one environment variable; none when it does not exist. The value is the raw bytes.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
Environment process_environment();

// The variable's value when it counts as set: it exists, is valid UTF-8 and is not blank once
// white space is trimmed. The value is given untrimmed.
std::optional<std::string> env_nonempty(const Environment& env, std::string_view name);

struct Config {
    model::ServerMode mode = model::ServerMode::local;
    std::string bind;      // an IP address in its usual text form
    bool loopback = true;  // 127.x.x.x or ::1
    std::uint16_t port = 8840;
    std::string name;
    std::vector<std::string> music_dirs;  // in order; an empty piece stays an empty path
    std::filesystem::path data_dir;
    int nightly_hour = 3;
    bool exit_with_parent = false;
    bool bonjour_allowed = true;
    // Host names a reverse proxy in front of the server sends, besides those always accepted.
    std::vector<std::string> allowed_hosts;
    // Time limits on clients: the whole request header, each wait for more of a body, and a
    // kept-alive connection between requests.
    std::chrono::seconds header_timeout{30};
    std::chrono::seconds body_timeout{30};
    std::chrono::seconds idle_timeout{60};
    // For the tests: QUILLET_TEST_NIGHTLY_STAMPS, date stamps separated by commas; the nightly task
    // runs once for each, in order, as soon as it starts (letters, digits and '-' only; others
    // are dropped).
    std::vector<std::string> test_nightly_stamps;

    std::filesystem::path backups_dir() const { return data_dir / "backups"; }
    // UPnP renderers are looked for, and the server advertised, only when it is reachable from
    // the network; advertising can also be switched off.
    bool starts_upnp() const { return !loopback; }
    bool advertises() const { return bonjour_allowed && !loopback; }
    // "127.0.0.1:8840", "[::1]:8840".
    std::string address(std::uint16_t actual_port) const;
};

// Reads the variables in their fixed order; `host_name` is called only when QUILLET_NAME is unset.
// The error is the fatal message: "QUILLET_BIND must be an IP address: {reason}".
std::expected<Config, std::string> read_config(const Environment& env,
                                               const std::function<std::string()>& host_name);

// The web services of the enrichment, read anew for every request: QUILLET_MUSICBRAINZ_URL,
// QUILLET_ACOUSTID_URL, QUILLET_COVERART_URL, QUILLET_WIKIDATA_URL and QUILLET_WIKIPEDIA_URL, each
// a base address that replaces the public service. Unlike the variables above, a value is used
// exactly as set, even an empty one; only an unset variable or one that is not UTF-8 gives the
// public service.
enrichment::ServiceUrls web_service_urls(const Environment& env);

// Whether an address text names the loopback interface: IPv4 127.x.x.x or exactly ::1.
bool is_loopback(std::string_view address);

}  // namespace quillet::host
