/*
 * Adapts the watcher and DNS-SD services to the host's abstract interfaces: each successful result
 * is moved into a private subclass on the heap, so the caller's unique_ptr owns the running
 * service. UPnP differs, as start_upnp returns nothing to hold.
 */
#include "server/host/seams.hpp"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "server/dnssd/advertise.hpp"
#include "server/upnp/discovery.hpp"
#include "server/watcher/watcher.hpp"

namespace quillet::host {

namespace {

class RunningWatch : public FolderWatch {
  public:
    explicit RunningWatch(watcher::Watcher watcher) : watcher_(std::move(watcher)) {}

    void watch_again(const std::vector<std::string>& folders) override {
        watcher_.watch_again(std::vector<std::filesystem::path>(folders.begin(), folders.end()));
    }

  private:
    watcher::Watcher watcher_;
};

class RunningAdvertisement : public Advertisement {
  public:
    explicit RunningAdvertisement(dnssd::Responder responder) : responder_(std::move(responder)) {}

  private:
    // No method uses it; it is a member so that the responder lives exactly as long as this
    // object.
    dnssd::Responder responder_;
};

}  // namespace

std::expected<std::unique_ptr<FolderWatch>, std::string> watch_folders(
    const std::vector<std::string>& folders, std::chrono::seconds debounce,
    std::function<void()> changed) {
    std::vector<std::filesystem::path> roots(folders.begin(), folders.end());
    // The lambda drops the path it receives, so `changed` learns that something changed but not
    // where.
    auto watcher =
        watcher::watch(std::move(roots), debounce,
                       [changed = std::move(changed)](const std::filesystem::path&) { changed(); });
    if (!watcher) return std::unexpected(watcher.error());
    return std::make_unique<RunningWatch>(std::move(*watcher));
}

std::unique_ptr<Advertisement> advertise(const std::string& name, const std::string& server_id,
                                         std::uint16_t port, model::ServerMode mode) {
    auto responder = dnssd::advertise(name, server_id, port, mode);
    // Failure becomes a null pointer, without the error text that watch_folders passes on.
    if (!responder) return nullptr;
    return std::make_unique<RunningAdvertisement>(std::move(*responder));
}

void start_upnp(const std::shared_ptr<zones::Hub>& hub, std::uint16_t port) {
    // Null when unset, which becomes nullopt; a variable set to "0" arrives as the string "0".
    const char* setting = std::getenv("QUILLET_UPNP");
    upnp::start(hub, port, setting ? std::optional<std::string>(setting) : std::nullopt);
}

}  // namespace quillet::host
