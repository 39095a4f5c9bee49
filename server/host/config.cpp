/*
 * Turns environment variables into the server's settings. Each variable is looked up through a
 * function passed in, so the same reading works on the process environment or on a map made by a
 * test. read_config settles the mode first, because the default bind address, music folders and
 * data folder depend on it, then lets single variables replace those defaults. A bad bind address
 * is the one error it returns; other values that do not parse leave the default standing.
 * web_service_urls is separate and has a looser rule for what counts as set.
 */
#include "server/host/config.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>
#include <boost/asio/ip/address.hpp>

#include "core/text/unicode.hpp"
#include "core/text/utf8.hpp"

namespace quillet::host {

namespace {

// An unsigned decimal number with at most one leading "+", nothing else; none when it does not
// fit below `limit`.
std::optional<std::uint64_t> parse_unsigned(std::string_view text, std::uint64_t limit) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // A lone "+" is empty by now and is refused here; in "++80" the second sign fails the digit
    // test below.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the value is below the limit before it is multiplied again
        // and cannot overflow with the callers' limits, 86401 at most. With 65536, "70000" fails
        // at its fifth digit, and so does a long row of nines.
        if (value >= limit) return std::nullopt;
    }
    return value;
}

// Empty pieces are kept, unlike in split_names: "/a::/b" gives "/a", "" and "/b", and "/a:" gives
// "/a" and "".
std::vector<std::string> split_folders(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t colon = text.find(':');
        out.emplace_back(text.substr(0, colon));
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return out;
}

// Comma-separated names, each trimmed of white space; empty pieces are dropped.
std::vector<std::string> split_names(std::string_view text) {
    std::vector<std::string> out;
    for (;;) {
        const std::size_t comma = text.find(',');
        const std::string_view name = text::trim(text.substr(0, comma));
        if (!name.empty()) out.emplace_back(name);
        // Tested only after the piece is stored, so the text behind the last comma is not lost.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

// A number of seconds from 1 to a day; the default otherwise.
std::chrono::seconds read_seconds(const Environment& env, std::string_view name,
                                  std::chrono::seconds fallback) {
    constexpr std::uint64_t day = 24 * 60 * 60;
    if (auto text = env_nonempty(env, name)) {
        // The limit is exclusive, so day + 1 still admits 86400. Zero parses but is turned down
        // here, and the fallback is used.
        if (auto value = parse_unsigned(*text, day + 1); value && *value > 0)
            return std::chrono::seconds(*value);
    }
    return fallback;
}

// $XDG_DATA_HOME/quillet/server, or ~/.local/share/quillet/server when it is unset or not an
// absolute path (as the XDG rules say). Without HOME, "." stands in for it.
std::filesystem::path local_data_dir(const Environment& env) {
    // Looked up directly and not through env_nonempty, so a path that is not valid UTF-8 still
    // counts.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->starts_with('/')) {
        return std::filesystem::path(*xdg) / "quillet" / "server";
    }
    const std::string home = env("HOME").value_or(".");
    return std::filesystem::path(home) / ".local" / "share" / "quillet" / "server";
}

}  // namespace

Environment process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        // getenv needs text that ends in a null byte, which a string_view does not promise, hence
        // the temporary string. The value is copied out below, since a later change to the
        // environment may invalidate the pointer.
        const char* value = std::getenv(std::string(name).c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::optional<std::string> env_nonempty(const Environment& env, std::string_view name) {
    auto value = env(name);
    if (!value || !text::is_valid_utf8(*value) || text::trim(*value).empty()) return std::nullopt;
    return value;
}

// Text that does not parse as an address, such as "localhost", gives false; no name is resolved.
bool is_loopback(std::string_view address) {
    boost::system::error_code ec;
    const auto parsed = boost::asio::ip::make_address(std::string(address), ec);
    if (ec) return false;
    if (parsed.is_v4()) return (parsed.to_v4().to_uint() >> 24) == 127;
    return parsed.to_v6() == boost::asio::ip::address_v6::loopback();
}

std::string Config::address(std::uint16_t actual_port) const {
    // Only IPv6 text contains a colon, and without brackets its last group would run into the
    // port. The port is the caller's, because the configured one may be 0.
    if (bind.find(':') != std::string::npos) return fmt::format("[{}]:{}", bind, actual_port);
    return fmt::format("{}:{}", bind, actual_port);
}

std::expected<Config, std::string> read_config(const Environment& env,
                                               const std::function<std::string()>& host_name) {
    Config config;
    // The comparison is exact and the value untrimmed, so "NAS" and " nas" both mean local, as
    // does an unset variable.
    config.mode = env_nonempty(env, "QUILLET_MODE") == "nas" ? model::ServerMode::nas
                                                             : model::ServerMode::local;
    const bool nas = config.mode == model::ServerMode::nas;

    config.bind = nas ? "0.0.0.0" : "127.0.0.1";
    if (auto bind = env_nonempty(env, "QUILLET_BIND")) {
        boost::system::error_code ec;
        const auto parsed = boost::asio::ip::make_address(*bind, ec);
        // Scope suffixes ("fe80::1%eth0") are not part of the usual address text.
        if (ec || bind->find('%') != std::string::npos) {
            return std::unexpected("QUILLET_BIND must be an IP address: invalid IP address syntax");
        }
        // Stored as the library writes it, not as typed: "0:0:0:0:0:0:0:1" becomes "::1".
        config.bind = parsed.to_string();
    }
    // Must follow the override above, since starts_upnp() and advertises() both rest on this flag.
    config.loopback = is_loopback(config.bind);

    if (auto port = env_nonempty(env, "QUILLET_PORT")) {
        // There is no lower bound, so 0 is accepted; "70000" leaves the port at 8840.
        if (auto value = parse_unsigned(*port, 65536))
            config.port = static_cast<std::uint16_t>(*value);
    }

    if (auto name = env_nonempty(env, "QUILLET_NAME")) {
        config.name = *name;
    } else {
        config.name = host_name();
    }

    if (auto music = env_nonempty(env, "QUILLET_MUSIC_DIR")) {
        config.music_dirs = split_folders(*music);
    } else if (nas) {
        config.music_dirs = {"/music"};
    }

    if (auto data = env_nonempty(env, "QUILLET_DATA_DIR")) {
        config.data_dir = *data;
    } else {
        config.data_dir = nas ? std::filesystem::path("/data") : local_data_dir(env);
    }

    if (auto hour = env_nonempty(env, "QUILLET_NIGHTLY_HOUR")) {
        if (auto value = parse_unsigned(*hour, 24)) config.nightly_hour = static_cast<int>(*value);
    }

    // An unset variable equals neither text, so this switch is off unless the value is exactly
    // "1", and the next one is on unless it is exactly "0".
    config.exit_with_parent = env_nonempty(env, "QUILLET_EXIT_WITH_PARENT") == "1";
    config.bonjour_allowed = env_nonempty(env, "QUILLET_BONJOUR") != "0";
    if (auto names = env_nonempty(env, "QUILLET_ALLOWED_HOSTS"))
        config.allowed_hosts = split_names(*names);
    config.header_timeout = read_seconds(env, "QUILLET_HEADER_TIMEOUT", config.header_timeout);
    config.body_timeout = read_seconds(env, "QUILLET_BODY_TIMEOUT", config.body_timeout);
    config.idle_timeout = read_seconds(env, "QUILLET_IDLE_TIMEOUT", config.idle_timeout);
    if (auto stamps = env_nonempty(env, "QUILLET_TEST_NIGHTLY_STAMPS")) {
        for (auto& stamp : split_names(*stamps)) {
            // The stamp becomes part of a backup's file name, as in library-20240101.db, so one
            // with a dot or slash, such as "../x", is dropped.
            const bool plain = std::ranges::all_of(stamp, [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                       c == '-';
            });
            if (plain) config.test_nightly_stamps.push_back(std::move(stamp));
        }
    }
    return config;
}

enrichment::ServiceUrls web_service_urls(const Environment& env) {
    const auto set = [&](std::string_view name) -> std::optional<std::string> {
        auto value = env(name);
        if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
        return value;
    };
    enrichment::ServiceUrls urls;
    if (auto v = set("QUILLET_MUSICBRAINZ_URL")) urls.musicbrainz = std::move(*v);
    if (auto v = set("QUILLET_ACOUSTID_URL")) urls.acoustid = std::move(*v);
    if (auto v = set("QUILLET_COVERART_URL")) urls.coverart = std::move(*v);
    if (auto v = set("QUILLET_WIKIDATA_URL")) urls.wikidata = std::move(*v);
    // Assigned even when unset, so that "none" is passed on; the four above keep their defaults
    // instead.
    urls.wikipedia = set("QUILLET_WIKIPEDIA_URL");
    return urls;
}

}  // namespace quillet::host
