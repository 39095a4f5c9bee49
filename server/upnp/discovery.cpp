/*
 * Repeats a search of the local network and gives newly found renderers a driver thread. start
 * builds the working parts and a detached thread that owns one Discovery and runs cycle with a
 * pause in between. cycle turns locations into descriptions, applies the limits and records a flag
 * per UDN. That flag is the one thing driver threads share with the discovery thread: the driver
 * clears it at its end, and a later cycle may then take the renderer on again.
 */
#include "server/upnp/discovery.hpp"

#include <pthread.h>

#include <algorithm>
#include <exception>
#include <thread>
#include <utility>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "server/upnp/device_address.hpp"
#include "server/upnp/drive.hpp"
#include "server/upnp/ssdp.hpp"

namespace quillet::upnp {

namespace {

constexpr std::chrono::seconds search_time{3};
constexpr std::chrono::seconds cycle_pause{60};

// Thread names hold at most 15 bytes; a longer one is cut (it is only a label in tools).
void name_this_thread(const std::string& name) {
    std::string cut = name.substr(0, 15);
    // The name comes from the device's description and may hold a NUL, which would end the C
    // string anyway.
    if (const auto nul = cut.find('\0'); nul != std::string::npos) cut.resize(nul);
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

// Returns false when the thread cannot be created. The thread is detached, so the body must own or
// share whatever it uses.
bool start_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

// Entries outlive their drivers, so the flag has to be checked too: a host with ten entries of
// which three are still set counts as three.
std::size_t Discovery::running_on(const std::string& host) const {
    return static_cast<std::size_t>(std::ranges::count_if(running_, [&](const auto& entry) {
        return entry.second.host == host && entry.second.flag->load();
    }));
}

std::size_t Discovery::running_in_all() const {
    return static_cast<std::size_t>(std::ranges::count_if(
        running_, [](const auto& entry) { return entry.second.flag->load(); }));
}

void Discovery::warn_once(const std::string& host) {
    // insert reports false for a host already in the set, which keeps later cycles from repeating
    // the warning.
    if (!warned_.insert(host).second) return;
    if (host.empty()) {
        log::get("quillet_api::upnp")
            ->warn("UPnP renderer limit reached; passing over further renderers limit={}",
                   renderers_in_all);
    } else {
        log::get("quillet_api::upnp")
            ->warn(
                "UPnP renderer limit reached for one host; passing over its other renderers "
                "host={} limit={}",
                log::escaped(host), renderers_per_host);
    }
}

void Discovery::cycle() {
    std::map<std::string, std::size_t> described;  // this cycle's descriptions, by host
    for (const std::string& location : parts_.search()) {
        // A location without a numeric host is counted under its whole text.
        const std::string host = numeric_http_host(location).value_or(location);
        if (described[host] >= renderers_per_host) {
            warn_once(host);
            continue;
        }
        // Counted before the fetch, so failed descriptions use up the allowance too: after eight
        // locations of one host, the ninth is passed over unfetched.
        ++described[host];
        auto renderer = parts_.describe(location);
        if (!renderer) continue;
        const auto known = running_.find(renderer->udn);
        // Checked ahead of the limits, so a renderer already being driven causes no warning when
        // its host is full.
        if (known != running_.end() && known->second.flag->load()) continue;
        if (running_on(host) >= renderers_per_host) {
            warn_once(host);
            continue;
        }
        if (running_in_all() >= renderers_in_all) {
            warn_once("");
            continue;
        }
        log::get("quillet_api::upnp")
            ->info("UPnP renderer found name={} model={}", log::escaped(renderer->name),
                   log::escaped(renderer->model));
        auto flag = std::make_shared<std::atomic<bool>>(true);
        // The UDN has to be read here, before the renderer is moved into the driver. An entry left
        // by an ended driver is replaced, with a fresh flag.
        running_[renderer->udn] = Running{flag, host};
        // A driver that cannot start leaves the flag set: the renderer is not tried again.
        (void)parts_.start_driver(std::move(*renderer), [flag] { flag->store(false); });
    }
}

void start(std::shared_ptr<zones::Hub> hub, std::uint16_t port,
           std::optional<std::string> upnp_setting) {
    if (upnp_setting == "0") return;
    DiscoveryParts parts{
        .search = [] { return search(search_time); },
        .describe = [](const std::string& location) { return describe(location); },
        .start_driver =
            [hub, port](Renderer renderer, std::function<void()> ended) {
                return start_thread([hub, port, renderer = std::move(renderer),
                                     ended = std::move(ended)]() mutable {
                    name_this_thread("upnp-" + renderer.name);
                    drive(hub, std::move(renderer), port);
                    // Runs after drive has returned, hence after any unregistration from the hub.
                    ended();
                });
            },
    };
    (void)start_thread([parts = std::move(parts)]() mutable {
        name_this_thread("quillet-upnp");
        Discovery discovery(std::move(parts));
        while (true) {
            discovery.cycle();
            // The pause follows the work, so cycles start 60 seconds plus the length of a cycle
            // apart.
            std::this_thread::sleep_for(cycle_pause);
        }
    });
}

}  // namespace quillet::upnp
