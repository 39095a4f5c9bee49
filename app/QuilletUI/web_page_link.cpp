/*
 * Tests an address for strict syntax, a host and a web scheme; opening is a separate step that
 * takes the URL as given.
 */
#include "app/QuilletUI/web_page_link.hpp"

#include <QDebug>
#include <QDesktopServices>

namespace quillet::ui {

std::optional<QUrl> webPageUrl(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    // A relative address such as "artist/1" is valid to QUrl, and fails here for want of a host.
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") return std::nullopt;
    return url;
}

WebPageOpener desktopWebPageOpener() {
    return [](const QUrl& url) {
        if (!QDesktopServices::openUrl(url)) qWarning() << "cannot open web page" << url;
    };
}

}  // namespace quillet::ui
