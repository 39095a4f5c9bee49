/*
 * Typed text is completed as a string first, and QUrl then judges the result, so the defaults pass
 * the same checks as an address typed in full. The language choice reduces a whole preference list
 * to one of two tags.
 */
#include "app/QuilletKit/link/server_address.hpp"

#include <QLocale>

namespace quillet::kit {

namespace {
constexpr int defaultPort = 8840;
}

std::optional<QUrl> parseServerAddress(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    // Without a scheme QUrl would read "nas.local" as a relative path and find no host.
    if (!trimmed.contains(QStringLiteral("://"))) trimmed.prepend(QStringLiteral("http://"));
    QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    if (url.port() == -1) url.setPort(defaultPort);
    url = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (!url.isValid()) return std::nullopt;
    return url;
}

QString preferredContentLanguage(const QStringList& preferredLanguages) {
    const QString first =
        preferredLanguages.isEmpty() ? QStringLiteral("en") : preferredLanguages.front();
    // The case counts, and so does the script's absence: "zh-Hans-CN" also gives "zh-Hant", while
    // "ZH" gives "en".
    return first.startsWith(QStringLiteral("zh")) ? QStringLiteral("zh-Hant")
                                                  : QStringLiteral("en");
}

QString preferredContentLanguage() {
    return preferredContentLanguage(QLocale::system().uiLanguages());
}

}  // namespace quillet::kit
