#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

// Reading the server address that a user types, and the content language sent to the server.
namespace quillet::kit {

// The server's base address for the text a user typed: trimmed; "http://" put in front when the
// text holds no "://"; port 8840 when none is given; path, query and fragment dropped. Nothing
// for blank text, text that is no URL, or a URL without a host. The scheme is kept as typed.
std::optional<QUrl> parseServerAddress(const QString& text);

// "zh-Hant" when the first of the user's preferred languages begins with "zh", else "en" (also
// for an empty list).
QString preferredContentLanguage(const QStringList& preferredLanguages);
// The same for the system's list of the user's languages.
QString preferredContentLanguage();

}  // namespace quillet::kit
