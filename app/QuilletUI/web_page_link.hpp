#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

// Pages elsewhere on the web whose addresses come from the server's records (a release's
// MusicBrainz page, a biography's source, an artist's other pages), opened in the user's browser.
namespace quillet::ui {

// The address as a page to open: an absolute http or https URL with a host. Nothing for anything
// else: the text comes from outside, and another scheme (file, a custom handler) would make the
// desktop open something other than a web page.
std::optional<QUrl> webPageUrl(const QString& text);

// Opens one address in the user's browser. Main thread only.
using WebPageOpener = std::function<void(const QUrl&)>;

// The desktop's opener (QDesktopServices); a failure to open is logged.
WebPageOpener desktopWebPageOpener();

}  // namespace quillet::ui
