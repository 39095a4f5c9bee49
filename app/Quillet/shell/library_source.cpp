/*
 * Turns the choice of library server into compact JSON and back, and supplies the text shown for
 * it. Encoding writes a single outer key, chosen by which alternative the variant holds. Decoding
 * checks the syntax, then which of the two keys are present, then the shape of the value found,
 * and returns at the first failure, so each step can rely on those before it.
 */
#include "app/Quillet/shell/library_source.hpp"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace quillet::app {

QString LibrarySource::label() const {
    if (const auto* server = remote()) return server->name;
    return QCoreApplication::translate("Quillet", "This Computer");
}

QByteArray encodeLibrarySource(const LibrarySource& source) {
    QJsonObject outer;
    if (const auto* remote = source.remote()) {
        outer.insert(
            QStringLiteral("remote"),
            QJsonObject{{QStringLiteral("name"), remote->name},
                        {QStringLiteral("url"), remote->url.toString(QUrl::FullyEncoded)}});
    } else {
        outer.insert(QStringLiteral("local"), QJsonObject{});
    }
    return QJsonDocument(outer).toJson(QJsonDocument::Compact);
}

std::expected<LibrarySource, QString> decodeLibrarySource(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) return std::unexpected(error.errorString());
    if (!document.isObject()) return std::unexpected(QStringLiteral("Expected an object."));
    const QJsonObject outer = document.object();
    const bool hasLocal = outer.contains(QStringLiteral("local"));
    const bool hasRemote = outer.contains(QStringLiteral("remote"));
    // Equal flags mean neither key or both: {} gives false and false. Past this check, no "local"
    // means "remote" is present.
    if (hasLocal == hasRemote) {
        return std::unexpected(QStringLiteral("Invalid number of keys found, expected one."));
    }
    if (hasLocal) {
        if (!outer.value(QStringLiteral("local")).isObject()) {
            return std::unexpected(QStringLiteral("\"local\" is not an object."));
        }
        return LibrarySource::local();
    }
    const QJsonValue remote = outer.value(QStringLiteral("remote"));
    const QJsonValue name = remote.toObject().value(QStringLiteral("name"));
    const QJsonValue url = remote.toObject().value(QStringLiteral("url"));
    // toObject() yields an empty object for a value of another type, so {"remote":5} passes the
    // reads above and is refused here.
    if (!remote.isObject() || !name.isString() || !url.isString()) {
        return std::unexpected(
            QStringLiteral("\"remote\" needs the strings \"name\" and \"url\"."));
    }
    // Strict mode reports malformed text as invalid, where the default tolerant mode would repair
    // some mistakes.
    const QUrl parsed(url.toString(), QUrl::StrictMode);
    if (url.toString().isEmpty() || !parsed.isValid()) {
        return std::unexpected(QStringLiteral("\"url\" is not a URL."));
    }
    return LibrarySource::remote(name.toString(), parsed);
}

}  // namespace quillet::app
