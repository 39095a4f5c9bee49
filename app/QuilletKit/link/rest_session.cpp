#include "app/QuilletKit/link/rest_session.hpp"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <utility>

#include "app/QuilletKit/types/json_value.hpp"

namespace quillet::kit {
namespace {

// The state of one request on its way, shared by the reply's signal handlers and its timer.
struct PendingRequest {
    QNetworkReply* reply = nullptr;
    std::unique_ptr<Timer> timer;
    std::chrono::milliseconds inactivityLimit{};
    bool timedOut = false;
    bool done = false;
    RestCompletion completion;
};

QString limitText(std::chrono::milliseconds limit) {
    using namespace std::chrono;
    if (limit % seconds(1) == milliseconds(0))
        return QStringLiteral("%1 s").arg(duration_cast<seconds>(limit).count());
    return QStringLiteral("%1 ms").arg(limit.count());
}

RestResult outcome(const PendingRequest& pending) {
    QNetworkReply& reply = *pending.reply;
    if (pending.timedOut)
        return std::unexpected(
            LinkError::timedOut(QStringLiteral("The request timed out (nothing received for %1).")
                                    .arg(limitText(pending.inactivityLimit))));
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QByteArray body = reply.readAll();
    if (!status.isValid()) {
        if (reply.error() != QNetworkReply::NoError)
            return std::unexpected(LinkError::transport(reply.errorString()));
        return interpretReply(0, body);
    }
    const int code = status.toInt();
    // A success whose body broke off is a transport failure, not a short success.
    if (code >= 200 && code <= 299 && reply.error() != QNetworkReply::NoError &&
        reply.error() < QNetworkReply::ContentAccessDenied)
        return std::unexpected(LinkError::transport(reply.errorString()));
    return interpretReply(code, body);
}

}  // namespace

RestResult interpretReply(int status, const QByteArray& body) {
    if (status >= 200 && status <= 299) return body;
    if (const auto json = parse_json(std::string_view(body.constData(), body.size()))) {
        const JsonValue* message = json->find("error");
        if (message != nullptr && message->as_string() != nullptr)
            return std::unexpected(
                LinkError::http(status, QString::fromStdString(*message->as_string())));
    }
    return std::unexpected(LinkError::http(status, reasonPhrase(status)));
}

RestSession::RestSession(RestSessionOptions options) : options_(std::move(options)) {
    if (!options_.timers) options_.timers = eventLoopTimers();
    network_.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// `context_` goes before `network_`, taking every reply handler with it, so the replies that the
// network manager aborts on its way out call no completion.
RestSession::~RestSession() = default;

void RestSession::send(RestRequest request, RestCompletion completion) {
    QNetworkRequest networkRequest(request.url);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (request.body)
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader,
                                 QByteArrayLiteral("application/json"));

    auto pending = std::make_shared<PendingRequest>();
    pending->inactivityLimit = request.inactivityLimit;
    pending->completion = std::move(completion);
    // Qt reports that a request went out (requestSent) only for GET, DELETE and requests with a
    // body; a POST without a body runs on its own limit from the start.
    bool reportsSending = true;
    if (request.method == "GET" && !request.body) {
        pending->reply = network_.get(networkRequest);
    } else if (request.method == "DELETE" && !request.body) {
        pending->reply = network_.deleteResource(networkRequest);
    } else {
        reportsSending = request.body.has_value();
        pending->reply = network_.sendCustomRequest(networkRequest, request.method,
                                                    request.body.value_or(QByteArray()));
    }
    std::weak_ptr<PendingRequest> weak = pending;
    pending->timer = options_.timers->make([weak] {
        auto held = weak.lock();
        if (!held || held->done) return;
        held->timedOut = true;
        held->reply->abort();
    });
    pending->timer->start(reportsSending ? options_.connectLimit : request.inactivityLimit);

    // Any sign of life switches from the connect limit to the inactivity limit, and restarts it.
    const auto alive = [weak] {
        auto held = weak.lock();
        if (held && !held->done) held->timer->start(held->inactivityLimit);
    };
    QNetworkReply* reply = pending->reply;
    QObject::connect(reply, &QNetworkReply::requestSent, &context_, alive);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &context_, alive);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &context_, alive);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &context_, alive);
    QObject::connect(reply, &QNetworkReply::readyRead, &context_, alive);
    QObject::connect(reply, &QNetworkReply::finished, &context_, [pending] {
        if (pending->done) return;
        pending->done = true;
        pending->timer->stop();
        RestResult result = outcome(*pending);
        pending->reply->disconnect();
        pending->reply->deleteLater();
        auto complete = std::move(pending->completion);
        complete(std::move(result));
    });
}

}  // namespace quillet::kit
