#pragma once

#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

// Request addresses: paths joined onto a server's base address and query items appended.
namespace quillet::kit {

// Ordered name/value pairs, appended in this order.
using QueryItems = std::vector<std::pair<QString, QString>>;

// `text` percent-encoded as one path segment: everything but the unreserved characters of
// RFC 3986 is encoded, "/" included, so an id never splits into several segments.
QString pathSegment(const QString& text);

// `base` with `path` (relative, already encoded, such as "api/zones/" + pathSegment(id)) added
// below its own path, and the query items appended when there are any. Names and values are
// encoded as query components; "+", "&", "=" and "#" are encoded too, so the server reads them
// back as they were.
QUrl joinPath(const QUrl& base, const QString& path, const QueryItems& query = {});

}  // namespace quillet::kit
