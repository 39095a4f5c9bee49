/*
 * Plays the DNS-SD platform for tests, which decide when results, addresses and failures arrive.
 * Each operation handed out owns its handlers, while the fake keeps weak pointers to them, so
 * destroying an operation cancels it and later events skip it. Events call the handlers directly,
 * inside the test's own call, not from the event loop.
 */
#include "app/QuilletKit/link/fake_dnssd_fixture.hpp"

#include <utility>

#include "app/QuilletKit/link/stub_server_fixture.hpp"

namespace quillet::kit::testing {

struct FakeDnsSd::Browse final : DnsSdOperation {
    std::shared_ptr<BrowseHandlers> handlers;
};

struct FakeDnsSd::Resolve final : DnsSdOperation {
    std::shared_ptr<ResolveHandlers> handlers;
};

std::unique_ptr<DnsSdOperation> FakeDnsSd::browse(const std::string& type,
                                                  BrowseHandlers handlers) {
    // Counts starts, so it does not go down when a browse is cancelled.
    ++browsesStarted_;
    type_ = type;
    auto operation = std::make_unique<Browse>();
    operation->handlers = std::make_shared<BrowseHandlers>(std::move(handlers));
    // Only the newest browse is remembered: starting another one takes the events away from an
    // earlier one, even if that is still held.
    liveBrowse_ = operation->handlers;
    return operation;
}

std::unique_ptr<DnsSdOperation> FakeDnsSd::resolve(const BrowseResult& service,
                                                   ResolveHandlers handlers) {
    // Keeps the name after the resolution has ended, so a test can check what was asked for and in
    // which order.
    requests_.push_back(service.name);
    auto operation = std::make_unique<Resolve>();
    operation->handlers = std::make_shared<ResolveHandlers>(std::move(handlers));
    resolves_.emplace_back(service.name, operation->handlers);
    return operation;
}

bool FakeDnsSd::browsing() const {
    return !liveBrowse_.expired();
}

int FakeDnsSd::runningResolves() const {
    int running = 0;
    // Ended resolutions stay in the list as expired pointers, so they are skipped here, not
    // counted by the list's size.
    for (const auto& [name, handlers] : resolves_)
        if (!handlers.expired()) ++running;
    return running;
}

void FakeDnsSd::results(const std::vector<BrowseResult>& results) {
    // The locked pointer keeps the handlers alive during the call, even if the handler destroys
    // its own operation. The handler must be set, as calling an empty `std::function` throws.
    if (auto handlers = liveBrowse_.lock()) handlers->resultsChanged(results);
}

void FakeDnsSd::failBrowse(const QString& error) {
    if (auto handlers = liveBrowse_.lock()) handlers->failed(error);
}

void FakeDnsSd::waitBrowse(const QString& error) {
    if (auto handlers = liveBrowse_.lock()) handlers->waiting(error);
}

void FakeDnsSd::ready(const std::string& name, const ResolvedService& service) {
    // Reaches each live resolution of that name, so two started for one service on different
    // interfaces both get the answer.
    for (const auto& [resolved, weak] : resolves_)
        if (auto handlers = weak.lock(); handlers && resolved == name) handlers->ready(service);
}

void FakeDnsSd::failResolve(const std::string& name, const QString& error) {
    for (const auto& [resolved, weak] : resolves_)
        if (auto handlers = weak.lock(); handlers && resolved == name) handlers->failed(error);
}

// Plays a whole discovery: reports the services, waits for their resolutions, then answers each
// one. The wait compares with all live resolutions, so two servers need exactly two running, and
// ones left from earlier count too. False means that this number was not reached.
bool FakeDnsSd::announce(const std::vector<DiscoveredServer>& servers) {
    std::vector<BrowseResult> found;
    for (const auto& server : servers)
        found.push_back(result(server.name.toStdString()));
    results(found);
    // The browser asks for the resolutions once it has taken the results in.
    if (!waitUntil([&] { return runningResolves() == int(servers.size()); })) return false;
    // Each URL needs an explicit port, since `QUrl::port()` gives -1 without one.
    for (const auto& server : servers)
        ready(
            server.name.toStdString(),
            {.host = server.url.host().toStdString(),
             .port = static_cast<std::uint16_t>(server.url.port()),
             .mode = server.mode ? std::optional(server.mode->toStdString()) : std::nullopt,
             .id = server.serverId ? std::optional(server.serverId->toStdString()) : std::nullopt});
    return true;
}

// Results that differ only in `interfaceIndex` compare unequal, so a test can show one service on
// several interfaces.
BrowseResult FakeDnsSd::result(const std::string& name, int interfaceIndex) {
    return {name, "_quillet._tcp", "local", interfaceIndex, 0};
}

}  // namespace quillet::kit::testing
