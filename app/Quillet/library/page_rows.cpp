/*
 * Turns artists into rows for QML, where a value is matched to its role by position, so
 * `artistRowRoles` and `artistRows` must keep the same order.
 */
#include "app/Quillet/library/page_rows.hpp"

#include <QVariant>

namespace quillet::app {
QString artworkAddress(const kit::QuilletServer& server, const std::optional<std::string>& key,
                       int size) {
    if (!key) return {};
    const auto url = server.artworkURL(QString::fromStdString(*key), size);
    // When the server object gives no address, the result is the same empty string as without a
    // key.
    return url ? url->toString() : QString();
}

QList<QByteArray> artistRowRoles() {
    return {"artistId", "name", "artworkUrl"};
}

QList<QVariantList> artistRows(const std::vector<kit::schemas::Artist>& artists,
                               const kit::QuilletServer& server) {
    QList<QVariantList> rows;
    for (const auto& artist : artists)
        rows.push_back({qint64(artist.id), QString::fromStdString(artist.name),
                        artworkAddress(server, artist.artwork, 300)});
    return rows;
}

}  // namespace quillet::app
