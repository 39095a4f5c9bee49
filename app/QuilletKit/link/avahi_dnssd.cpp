/*
 * Browses for services and resolves them through the Avahi client library, turning its C callbacks
 * into the handlers of `DnsSd`. A browse opens a connection to the daemon, and resolutions started
 * later borrow that connection through a weak pointer, so a browse has to come first. Avahi's
 * callbacks copy what they are given and queue the handler call on a `QObject` inside the
 * operation, so handlers run from the event loop and are dropped when the operation is destroyed.
 * Browsers and resolvers are freed before their operation gives up its share of the connection.
 */
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <utility>

#include "app/QuilletKit/link/avahi_poll.hpp"
#include "app/QuilletKit/link/dnssd.hpp"

namespace quillet::kit {
namespace {

QString errorText(int error) {
    return QString::fromUtf8(avahi_strerror(error));
}

// Runs `work` from the event loop, after the Avahi callback that asked for it has returned
// (Avahi calls some callbacks from inside the call that sets them up).
void later(QObject* context, std::function<void()> work) {
    // `context` is the receiver, so Qt discards the queued call if that object is destroyed first.
    // This is what makes destroying an operation silence its handlers.
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

// One connection to the Avahi daemon, shared by a browse and the resolutions started while it
// runs, so that it outlives every browser and resolver made with it.
class Client {
  public:
    Client(std::shared_ptr<AvahiQtPoll> poll, std::function<void(const QString&)> onFailure)
        : poll_(std::move(poll)), onFailure_(std::move(onFailure)) {}
    ~Client() {
        // Freeing the client also frees the browsers and resolvers still attached to it, so their
        // owners must free them earlier, while they hold a share of this object.
        if (client_ != nullptr) avahi_client_free(client_);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // False with the error's text when the daemon cannot be reached.
    bool open(QString& error) {
        // When no client can be made there is none to ask for its last error, so the code comes
        // back through this variable.
        int code = 0;
        client_ =
            avahi_client_new(poll_->api(), AvahiClientFlags(0), &Client::stateChanged, this, &code);
        if (client_ == nullptr) error = errorText(code);
        return client_ != nullptr;
    }
    AvahiClient* get() const { return client_; }
    QString lastError() const { return errorText(avahi_client_errno(client_)); }

  private:
    // Avahi may call this from inside `avahi_client_new`, before `client_` is assigned, so the
    // error is read from the `client` argument. States other than failure are ignored.
    static void stateChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
        auto* self = static_cast<Client*>(userdata);
        if (state == AVAHI_CLIENT_FAILURE && self->onFailure_)
            self->onFailure_(errorText(avahi_client_errno(client)));
    }

    // Shared so that the poll table outlives the client: the destructor frees the client first,
    // and this member goes after it.
    std::shared_ptr<AvahiQtPoll> poll_;
    std::function<void(const QString&)> onFailure_;
    AvahiClient* client_ = nullptr;
};

class AvahiBrowse final : public DnsSdOperation {
  public:
    explicit AvahiBrowse(DnsSd::BrowseHandlers handlers) : handlers_(std::move(handlers)) {}
    ~AvahiBrowse() override {
        if (browser_ != nullptr) avahi_service_browser_free(browser_);
    }

    // Failures here are not returned: they reach the `failed` handler from the event loop, and the
    // caller still gets an operation to hold, with no browser in it.
    void start(std::shared_ptr<AvahiQtPoll> poll, const std::string& type) {
        client_ = std::make_shared<Client>(std::move(poll),
                                           [this](const QString& error) { failed(error); });
        QString error;
        if (!client_->open(error)) return failed(error);
        // Unspecified interface and protocol mean all of them, so one service can be reported
        // several times. The null domain selects the default one.
        browser_ = avahi_service_browser_new(client_->get(), AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                             type.c_str(), nullptr, AvahiLookupFlags(0),
                                             &AvahiBrowse::event, this);
        if (browser_ == nullptr) failed(client_->lastError());
    }

    const std::shared_ptr<Client>& client() const { return client_; }

  private:
    static void event(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                      AvahiBrowserEvent event, const char* name, const char* type,
                      const char* domain, AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<AvahiBrowse*>(userdata);
        if (event == AVAHI_BROWSER_FAILURE) return self->failed(self->client_->lastError());
        // This check has to come before the strings are built: Avahi's other browser events, such
        // as the one for "all for now", can carry a null name, which a `std::string` must not be
        // made from.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        BrowseResult result{name, type, domain, interface, protocol};
        if (event == AVAHI_BROWSER_NEW) {
            self->results_.push_back(std::move(result));
        } else {
            // Compares all five fields: a service seen on interfaces 2 and 3 and removed on 2
            // stays listed for 3.
            std::erase(self->results_, result);
        }
        // Each event queues its own copy of the full set. If A and then B appear before the loop
        // runs, the handler is called twice, with {A} and then with {A, B}.
        later(&self->context_, [self, results = self->results_] {
            if (self->handlers_.resultsChanged) self->handlers_.resultsChanged(results);
        });
    }

    void failed(const QString& error) {
        // One lost daemon can be reported by both the client and the browser; only the first
        // report gets through.
        if (failedOnce_) return;
        failedOnce_ = true;
        later(&context_, [this, error] {
            if (handlers_.failed) handlers_.failed(error);
        });
    }

    DnsSd::BrowseHandlers handlers_;
    std::shared_ptr<Client> client_;
    AvahiServiceBrowser* browser_ = nullptr;
    std::vector<BrowseResult> results_;
    bool failedOnce_ = false;
    QObject context_;  // its queued work goes with it
};

// Resolves one service over the connection of a browse, and holds a share of it, so the resolver
// can go on after that browse is destroyed.
class AvahiResolve final : public DnsSdOperation {
  public:
    AvahiResolve(std::shared_ptr<Client> client, DnsSd::ResolveHandlers handlers)
        : client_(std::move(client)), handlers_(std::move(handlers)) {}
    ~AvahiResolve() override {
        if (resolver_ != nullptr) avahi_service_resolver_free(resolver_);
    }

    void start(const BrowseResult& service) {
        // The client is null when the connection of the latest browse is gone, and its handle is
        // null when that browse could not reach the daemon.
        if (!client_ || client_->get() == nullptr)
            return finish(QStringLiteral("no DNS-SD browse runs"));
        // Asks on the interface and protocol where the service was seen, but wants an IPv4 address
        // even if it was found over IPv6.
        resolver_ = avahi_service_resolver_new(
            client_->get(), service.interfaceIndex, service.protocol, service.name.c_str(),
            service.type.c_str(), service.domain.c_str(), AVAHI_PROTO_INET, AvahiLookupFlags(0),
            &AvahiResolve::event, this);
        if (resolver_ == nullptr) finish(client_->lastError());
    }

  private:
    // Gives no value when the key is missing or stands without "=", and an empty string for an
    // entry like "mode=". The name and value are allocated by Avahi, so both are freed with
    // `avahi_free`.
    static std::optional<std::string> txtValue(AvahiStringList* txt, const char* key) {
        AvahiStringList* entry = avahi_string_list_find(txt, key);
        if (entry == nullptr) return std::nullopt;
        char* name = nullptr;
        char* value = nullptr;
        if (avahi_string_list_get_pair(entry, &name, &value, nullptr) != 0) return std::nullopt;
        std::optional<std::string> text;
        if (value != nullptr) text = std::string(value);
        avahi_free(name);
        avahi_free(value);
        return text;
    }

    static void event(AvahiServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                      const char*, const char*, const char*, const char*,
                      const AvahiAddress* address, uint16_t port, AvahiStringList* txt,
                      AvahiLookupResultFlags, void* userdata) {
        auto* self = static_cast<AvahiResolve*>(userdata);
        if (event != AVAHI_RESOLVER_FOUND || address == nullptr)
            return self->finish(self->client_->lastError());
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        avahi_address_snprint(text, sizeof text, address);
        // Copied now, since the address and the TXT list belong to Avahi and last only for this
        // callback.
        ResolvedService resolved{text, port, txtValue(txt, "mode"), txtValue(txt, "id")};
        later(&self->context_, [self, resolved] {
            if (self->handlers_.ready) self->handlers_.ready(resolved);
        });
    }

    // Reports failures only; a resolved service goes out from `event` instead.
    void finish(const QString& error) {
        later(&context_, [this, error] {
            if (handlers_.failed) handlers_.failed(error);
        });
    }

    std::shared_ptr<Client> client_;
    DnsSd::ResolveHandlers handlers_;
    AvahiServiceResolver* resolver_ = nullptr;
    QObject context_;
};

class AvahiDnsSd final : public DnsSd {
  public:
    std::unique_ptr<DnsSdOperation> browse(const std::string& type,
                                           BrowseHandlers handlers) override {
        auto browse = std::make_unique<AvahiBrowse>(std::move(handlers));
        browse->start(poll_, type);
        // Later resolutions use the connection of the latest browse. The pointer is weak, so this
        // object does not keep a connection open once the browse and its resolutions have ended.
        current_ = browse->client();
        return browse;
    }

    std::unique_ptr<DnsSdOperation> resolve(const BrowseResult& service,
                                            ResolveHandlers handlers) override {
        auto resolve = std::make_unique<AvahiResolve>(current_.lock(), std::move(handlers));
        resolve->start(service);
        return resolve;
    }

  private:
    std::shared_ptr<AvahiQtPoll> poll_ = std::make_shared<AvahiQtPoll>();
    std::weak_ptr<Client> current_;
};

}  // namespace

std::shared_ptr<DnsSd> avahiDnsSd() {
    return std::make_shared<AvahiDnsSd>();
}

}  // namespace quillet::kit
