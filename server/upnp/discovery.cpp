#include "server/upnp/discovery.hpp"

#include <pthread.h>

#include <exception>
#include <thread>
#include <utility>

#include "core/log/escaped.hpp"
#include "core/log/log.hpp"
#include "server/upnp/drive.hpp"
#include "server/upnp/ssdp.hpp"

namespace quillet::upnp {

namespace {

constexpr std::chrono::seconds search_time{3};
constexpr std::chrono::seconds cycle_pause{60};

// Thread names hold at most 15 bytes; a longer one is cut (it is only a label in tools).
void name_this_thread(const std::string& name) {
    std::string cut = name.substr(0, 15);
    if (const auto nul = cut.find('\0'); nul != std::string::npos) cut.resize(nul);
    ::pthread_setname_np(::pthread_self(), cut.c_str());
}

bool start_thread(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void Discovery::cycle() {
    for (const std::string& location : parts_.search()) {
        auto renderer = parts_.describe(location);
        if (!renderer) continue;
        const auto known = running_.find(renderer->udn);
        if (known != running_.end() && known->second->load()) continue;
        log::get("quillet_api::upnp")
            ->info("UPnP renderer found name={} model={}", log::escaped(renderer->name),
                   log::escaped(renderer->model));
        auto flag = std::make_shared<std::atomic<bool>>(true);
        running_[renderer->udn] = flag;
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
                    ended();
                });
            },
    };
    (void)start_thread([parts = std::move(parts)]() mutable {
        name_this_thread("quillet-upnp");
        Discovery discovery(std::move(parts));
        while (true) {
            discovery.cycle();
            std::this_thread::sleep_for(cycle_pause);
        }
    });
}

}  // namespace quillet::upnp
