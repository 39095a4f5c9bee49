/*
 * Turns DNS-SD reports into a sorted list of servers. A report is queued on the event loop; browse
 * results then go through update(), which drops vanished names and starts a resolution for each
 * unknown one, and an answer goes through resolved(), which adds the server and reports the list.
 * A non-null browse_ marks a running browse, and resolving_ holds the resolutions in progress by
 * name. Tickets tie an answer to the resolution that asked for it, so a late one finds no match.
 */
#include "app/QuilletKit/link/server_browser.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace quillet::kit {

std::optional<QUrl> serverURL(const std::string& host, std::uint16_t port) {
    QString text = QString::fromStdString(host);
    // The scope goes first, then the brackets: "fe80::1%en0" becomes "fe80::1" and then
    // "[fe80::1]". Without brackets the address's colons would run into the one before the port.
    if (const qsizetype scope = text.indexOf(u'%'); scope >= 0) text.truncate(scope);
    if (text.contains(u':')) text = u'[' + text + u']';
    const QUrl url(QStringLiteral("http://%1:%2").arg(text).arg(port), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

ServerBrowser::ServerBrowser(std::shared_ptr<DnsSd> dnssd, std::shared_ptr<TimerFactory> timers)
    : dnssd_(std::move(dnssd)) {
    if (!timers) timers = eventLoopTimers();
    // The restart goes through start(), so it does nothing if a browse is already running by then.
    restartTimer_ = timers->make([this] { start(); });
}

void ServerBrowser::queue(std::function<void()> work) {
    // Qt drops queued calls whose context object is gone. context_ is the last member and so is
    // destroyed first, which keeps a task from running on members that no longer exist.
    QMetaObject::invokeMethod(&context_, std::move(work), Qt::QueuedConnection);
}

void ServerBrowser::start() {
    if (browse_) return;
    DnsSd::BrowseHandlers handlers;
    handlers.resultsChanged = [this](const std::vector<BrowseResult>& results) {
        // The task takes its own copy of the results, since it runs after the report has returned
        // and the reference may have ended.
        queue([this, results] { update(results); });
    };
    handlers.failed = [this](const QString& error) {
        queue([this, error] { browseFailed(error); });
    };
    handlers.waiting = [this](const QString& error) {
        queue([this, error] { issue(QStringLiteral("Bonjour browse waiting: ") + error); });
    };
    browse_ = dnssd_->browse("_quillet._tcp", std::move(handlers));
}

void ServerBrowser::stop() {
    restartTimer_->stop();
    // Erasing the entries destroys their operations, and an answer still in the queue then finds
    // no entry to match.
    resolving_.clear();
    browse_.reset();
}

void ServerBrowser::browseFailed(const QString& error) {
    // A failure queued before stop() can run after it. Without this check it would set the restart
    // timer that stop() has just cancelled.
    if (!browse_) return;
    issue(QStringLiteral("Bonjour browse failed: ") + error);
    // browse_ must be empty before the timer fires, or start() would return at once. The list and
    // the running resolutions are left alone.
    browse_.reset();
    restartTimer_->start(restartDelay);
}

void ServerBrowser::update(const std::vector<BrowseResult>& results) {
    if (!browse_) return;
    std::set<std::string> names;
    for (const auto& result : results)
        names.insert(result.name);
    // Only listed servers are dropped here. A resolution still running for a vanished name goes
    // on, and its answer is listed until the next update.
    std::erase_if(servers_, [&](const DiscoveredServer& server) {
        return !names.contains(server.name.toStdString());
    });
    // Reported before the new names are resolved, and also when nothing was removed.
    changed();
    for (const auto& result : results) {
        const bool listed = std::any_of(servers_.begin(), servers_.end(), [&](const auto& server) {
            return server.name.toStdString() == result.name;
        });
        if (listed || resolving_.contains(result.name)) continue;
        resolve(result);
    }
}

void ServerBrowser::resolve(const BrowseResult& result) {
    // A ticket tells two resolutions of one name apart: if stop() clears ticket 1 and a new browse
    // asks again with ticket 2, a late answer carrying 1 is ignored.
    const std::uint64_t ticket = ++nextTicket_;
    const std::string name = result.name;
    // Entered before the platform is asked, so that a second result of the same name finds it.
    Resolving& entry = resolving_[name];
    entry.ticket = ticket;
    DnsSd::ResolveHandlers handlers;
    handlers.ready = [this, name, ticket](const ResolvedService& service) {
        queue([this, name, ticket, service] { resolved(name, ticket, service); });
    };
    handlers.failed = [this, name, ticket](const QString& error) {
        queue([this, name, ticket, error] { unresolved(name, ticket, error); });
    };
    handlers.waiting = [this, name](const QString& error) {
        queue([this, name, error] {
            issue(
                QStringLiteral("waiting to reach %1: %2").arg(QString::fromStdString(name), error));
        });
    };
    auto operation = dnssd_->resolve(result, std::move(handlers));
    // Looked up again rather than through the reference, which would dangle if the entry had been
    // erased during the call. An operation without a matching entry is destroyed on return.
    if (auto found = resolving_.find(name);
        found != resolving_.end() && found->second.ticket == ticket)
        found->second.operation = std::move(operation);
}

void ServerBrowser::resolved(const std::string& name, std::uint64_t ticket,
                             const ResolvedService& service) {
    const auto found = resolving_.find(name);
    if (found == resolving_.end() || found->second.ticket != ticket) return;
    // Erased before the URL is built, so a name whose address makes no URL is neither listed nor
    // resolving, and the next update asks for it again.
    resolving_.erase(found);
    const auto url = serverURL(service.host, service.port);
    if (!url) return;
    const auto text = [](const std::optional<std::string>& value) -> std::optional<QString> {
        if (!value) return std::nullopt;
        return QString::fromStdString(*value);
    };
    servers_.push_back({QString::fromStdString(name), *url, text(service.mode), text(service.id)});
    // By name in code point order (case-sensitive, not locale-aware).
    std::stable_sort(servers_.begin(), servers_.end(), [](const auto& a, const auto& b) {
        // Normalizing makes a composed and a decomposed accent sort alike. The comparison is on
        // UTF-8 bytes, whose order is that of the code points: "Alpha" (A is 0x41) comes before
        // "alpha" (a is 0x61).
        return a.name.normalized(QString::NormalizationForm_C).toStdString() <
               b.name.normalized(QString::NormalizationForm_C).toStdString();
    });
    changed();
}

void ServerBrowser::unresolved(const std::string& name, std::uint64_t ticket,
                               const QString& error) {
    const auto found = resolving_.find(name);
    if (found == resolving_.end() || found->second.ticket != ticket) return;
    resolving_.erase(found);
    issue(QStringLiteral("cannot reach %1: %2").arg(QString::fromStdString(name), error));
}

void ServerBrowser::issue(const QString& text) {
    if (onIssue) onIssue(text);
}

void ServerBrowser::changed() {
    if (onChange) onChange(servers_);
}

}  // namespace quillet::kit
