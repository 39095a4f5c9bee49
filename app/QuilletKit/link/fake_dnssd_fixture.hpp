#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "app/QuilletKit/link/dnssd.hpp"
#include "app/QuilletKit/link/server_browser.hpp"

// Test support: a DNS-SD platform whose browse results and resolutions the test reports itself.
namespace quillet::kit::testing {

class FakeDnsSd final : public DnsSd {
  public:
    std::unique_ptr<DnsSdOperation> browse(const std::string& type,
                                           BrowseHandlers handlers) override;
    std::unique_ptr<DnsSdOperation> resolve(const BrowseResult& service,
                                            ResolveHandlers handlers) override;

    int browsesStarted() const { return browsesStarted_; }
    bool browsing() const;
    std::string browsedType() const { return type_; }
    // Names of the resolutions asked for, in order (cancelled ones included).
    const std::vector<std::string>& resolveRequests() const { return requests_; }
    int runningResolves() const;

    // Reports on the running browse (nothing when none runs).
    void results(const std::vector<BrowseResult>& results);
    void failBrowse(const QString& error);
    void waitBrowse(const QString& error);
    // Reports on the running resolutions of `name` (all of them).
    void ready(const std::string& name, const ResolvedService& service);
    void failResolve(const std::string& name, const QString& error);
    // Reports `servers` as the running browse's results and, once the browser has asked for
    // their resolutions, resolves each to its URL, mode and id; false when the resolutions were
    // not asked for in time.
    bool announce(const std::vector<DiscoveredServer>& servers);

    static BrowseResult result(const std::string& name, int interfaceIndex = 2);

  private:
    struct Browse;
    struct Resolve;

    int browsesStarted_ = 0;
    std::string type_;
    std::vector<std::string> requests_;
    std::weak_ptr<BrowseHandlers> liveBrowse_;  // expires with the browse's handle
    std::vector<std::pair<std::string, std::weak_ptr<ResolveHandlers>>> resolves_;
};

}  // namespace quillet::kit::testing
