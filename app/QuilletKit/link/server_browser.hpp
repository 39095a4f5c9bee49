#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/QuilletKit/link/dnssd.hpp"
#include "app/QuilletKit/link/timers.hpp"

// Discovery of library servers on the local network over DNS-SD.
namespace quillet::kit {

struct DiscoveredServer {
    QString name;                     // the service instance name, also the identity
    QUrl url;                         // "http://" + host + ":" + port
    std::optional<QString> mode;      // TXT "mode"
    std::optional<QString> serverId;  // TXT "id"

    friend bool operator==(const DiscoveredServer&, const DiscoveredServer&) = default;
};

// "http://<host>:<port>" for a resolved address: an interface scope ("%en0") is cut off and an
// IPv6 host bracketed. Nothing when the text makes no URL.
std::optional<QUrl> serverURL(const std::string& host, std::uint16_t port);

// Browses "_quillet._tcp", resolves each newly seen service name once (IPv4) and keeps the list
// of servers ordered by name. Every problem goes to `onIssue` and never stops the browser: a
// failed browse is restarted 2 s later; a failed resolution is tried again at the next change of
// the browse results.
//
// Thread: the main thread only. The platform's reports are handled as tasks queued on the event
// loop, after the report returned; a report of a resolution that was cancelled or replaced since
// changes nothing.
class ServerBrowser {
  public:
    explicit ServerBrowser(std::shared_ptr<DnsSd> dnssd, std::shared_ptr<TimerFactory> timers = {});
    ServerBrowser(const ServerBrowser&) = delete;
    ServerBrowser& operator=(const ServerBrowser&) = delete;

    // Begins browsing; nothing when a browse runs.
    void start();
    // Cancels the browse, a pending restart and every resolution; the list stays as it is and
    // `onChange` is not called.
    void stop();
    bool browsing() const { return browse_ != nullptr; }

    const std::vector<DiscoveredServer>& servers() const { return servers_; }

    // Called with the whole list after each change of the browse results and after each added
    // server.
    std::function<void(const std::vector<DiscoveredServer>&)> onChange;
    // "Bonjour browse failed: ...", "cannot reach <name>: ..." and the like.
    std::function<void(const QString&)> onIssue;

    static constexpr std::chrono::milliseconds restartDelay{2000};

  private:
    struct Resolving {
        std::uint64_t ticket;
        std::unique_ptr<DnsSdOperation> operation;
    };

    void queue(std::function<void()> work);
    void update(const std::vector<BrowseResult>& results);
    void resolve(const BrowseResult& result);
    void resolved(const std::string& name, std::uint64_t ticket, const ResolvedService& service);
    void unresolved(const std::string& name, std::uint64_t ticket, const QString& error);
    void browseFailed(const QString& error);
    void issue(const QString& text);
    void changed();

    std::shared_ptr<DnsSd> dnssd_;
    std::unique_ptr<DnsSdOperation> browse_;
    std::map<std::string, Resolving> resolving_;
    std::uint64_t nextTicket_ = 0;
    std::vector<DiscoveredServer> servers_;
    std::unique_ptr<Timer> restartTimer_;
    QObject context_;  // queued tasks go with it
};

}  // namespace quillet::kit
