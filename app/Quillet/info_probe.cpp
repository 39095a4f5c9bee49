/*
 * Fetches a server's info over HTTP and hands the caller either a summary or an error text. The
 * request started by ask ends in readSummary, which checks the reply before picking out fields.
 */
#include "app/Quillet/info_probe.hpp"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace quillet::app {

namespace {

constexpr int kTimeoutMs = 5000;

InfoProbe::Answer readSummary(QNetworkReply& reply) {
    if (reply.error() != QNetworkReply::NoError) return std::unexpected(reply.errorString());
    const QJsonObject info = QJsonDocument::fromJson(reply.readAll()).object();
    // Malformed JSON yields an empty object and so fails here too; the other fields fall back to
    // empty text or 0.
    if (!info.value(QStringLiteral("serverId")).isString()) {
        return std::unexpected(QStringLiteral("The answer is not a Quillet server's info."));
    }
    return ServerSummary{
        .serverId = info.value(QStringLiteral("serverId")).toString(),
        .name = info.value(QStringLiteral("name")).toString(),
        .trackCount = info.value(QStringLiteral("trackCount")).toInteger(),
        .albumCount = info.value(QStringLiteral("albumCount")).toInteger(),
    };
}

}  // namespace

void InfoProbe::ask(const QUrl& baseUrl, std::function<void(Answer)> answer) {
    QUrl url = baseUrl;
    // Both "/q" and "/q/" become "/q/api/info".
    url.setPath(url.path().chopped(url.path().endsWith('/') ? 1 : 0) + "/api/info");
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [reply, answer = std::move(answer)] {
        // Deletion waits for the event loop, so the reply is still readable on the next line.
        reply->deleteLater();
        answer(readSummary(*reply));
    });
}

}  // namespace quillet::app
