#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The DNS-SD platform layer that server discovery runs on: a browse for one service type and
// the resolution of one found service to an IPv4 address, port and TXT keys. The Avahi client
// implements it; tests use a fake.
namespace quillet::kit {

// One service instance seen by a browse. The same name can be seen several times (once per
// network interface and protocol).
struct BrowseResult {
    std::string name;
    std::string type;
    std::string domain;
    int interfaceIndex = -1;
    int protocol = -1;

    friend bool operator==(const BrowseResult&, const BrowseResult&) = default;
};

struct ResolvedService {
    std::string host;  // numeric address text
    std::uint16_t port = 0;
    std::optional<std::string> mode;  // TXT "mode"
    std::optional<std::string> id;    // TXT "id"
};

// A running browse or resolution; destroying it cancels it, and no handler runs afterwards.
class DnsSdOperation {
  public:
    virtual ~DnsSdOperation() = default;
};

class DnsSd {
  public:
    struct BrowseHandlers {
        std::function<void(const std::vector<BrowseResult>&)> resultsChanged;  // the full set
        std::function<void(const QString& error)> failed;                      // the browse is over
        std::function<void(const QString& error)> waiting;  // the platform keeps trying
    };
    struct ResolveHandlers {
        std::function<void(const ResolvedService&)> ready;
        std::function<void(const QString& error)> failed;
        std::function<void(const QString& error)> waiting;
    };

    virtual ~DnsSd() = default;
    // Browses for services of `type` ("_quillet._tcp"). Handlers run on the caller's thread, from
    // its event loop, never from inside this call.
    virtual std::unique_ptr<DnsSdOperation> browse(const std::string& type,
                                                   BrowseHandlers handlers) = 0;
    virtual std::unique_ptr<DnsSdOperation> resolve(const BrowseResult& service,
                                                    ResolveHandlers handlers) = 0;
};

// DNS-SD through the system's Avahi daemon (over D-Bus), on the calling thread's event loop.
std::shared_ptr<DnsSd> avahiDnsSd();

}  // namespace quillet::kit
