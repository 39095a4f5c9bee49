/*
 * Builds request addresses by joining encoded text, so that each piece is percent-encoded once,
 * before it goes into the URL.
 */
#include "app/QuilletKit/link/url_building.hpp"

namespace quillet::kit {

QString pathSegment(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QUrl joinPath(const QUrl& base, const QString& path, const QueryItems& query) {
    QString basePath = base.path(QUrl::FullyEncoded);
    // A base path "/app" and the path "api/zones" give "/app/api/zones"; without the added slash
    // they would run together as "/appapi/zones". An empty base path becomes "/".
    if (!basePath.endsWith(u'/')) basePath += u'/';
    QUrl url = base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    url.setPath(basePath + path, QUrl::TolerantMode);
    if (!query.empty()) {
        QString text;
        for (const auto& [name, value] : query) {
            if (!text.isEmpty()) text += u'&';
            text += QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'=' +
                    QString::fromLatin1(QUrl::toPercentEncoding(value));
        }
        url.setQuery(text, QUrl::TolerantMode);
    }
    return url;
}

}  // namespace quillet::kit
