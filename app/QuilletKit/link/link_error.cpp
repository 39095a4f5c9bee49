/*
 * Builds the link's error values and turns them into text. The factories pair each kind with its
 * fields, so a status other than 0 comes only from the HTTP one, and the description relies on
 * that pairing to decide whether to show a number. The reason phrases are a separate lookup that
 * works from the status alone.
 */
#include "app/QuilletKit/link/link_error.hpp"

#include <utility>

namespace quillet::kit {

// The status is stored as given, with no range check; 0 is a legal value and stands for a reply
// that never came as HTTP.
LinkError LinkError::http(int status, QString message) {
    return {Kind::http, status, std::move(message)};
}
// This factory and the three below leave the status at 0, so equality between two such errors
// rests on kind and message.
LinkError LinkError::transport(QString message) {
    return {Kind::transport, 0, std::move(message)};
}
LinkError LinkError::timedOut(QString message) {
    return {Kind::timedOut, 0, std::move(message)};
}
LinkError LinkError::invalidBody(QString message) {
    return {Kind::invalidBody, 0, std::move(message)};
}
LinkError LinkError::decoding(QString message) {
    return {Kind::decoding, 0, std::move(message)};
}

QString LinkError::description() const {
    // The status goes in first because it holds only digits: a "%1" inside the message is inserted
    // last and so is not taken for a placeholder. 404 with "no album" reads "Server error 404: no
    // album".
    if (kind == Kind::http) return QStringLiteral("Server error %1: %2").arg(status).arg(message);
    return message;
}

// Looks for an exact phrase first and falls back to the name of the status class, so the result is
// never empty.
QString reasonPhrase(int status) {
    switch (status) {
        case 0:
            return QStringLiteral("no HTTP response");
        case 200:
            return QStringLiteral("OK");
        case 201:
            return QStringLiteral("Created");
        case 202:
            return QStringLiteral("Accepted");
        case 204:
            return QStringLiteral("No Content");
        case 301:
            return QStringLiteral("Moved Permanently");
        case 302:
            return QStringLiteral("Found");
        case 304:
            return QStringLiteral("Not Modified");
        case 400:
            return QStringLiteral("Bad Request");
        case 401:
            return QStringLiteral("Unauthorized");
        case 403:
            return QStringLiteral("Forbidden");
        case 404:
            return QStringLiteral("Not Found");
        case 405:
            return QStringLiteral("Method Not Allowed");
        case 408:
            return QStringLiteral("Request Timeout");
        case 409:
            return QStringLiteral("Conflict");
        case 410:
            return QStringLiteral("Gone");
        case 413:
            return QStringLiteral("Content Too Large");
        case 415:
            return QStringLiteral("Unsupported Media Type");
        case 416:
            return QStringLiteral("Range Not Satisfiable");
        case 422:
            return QStringLiteral("Unprocessable Content");
        case 429:
            return QStringLiteral("Too Many Requests");
        case 500:
            return QStringLiteral("Internal Server Error");
        case 501:
            return QStringLiteral("Not Implemented");
        case 502:
            return QStringLiteral("Bad Gateway");
        case 503:
            return QStringLiteral("Service Unavailable");
        case 504:
            return QStringLiteral("Gateway Timeout");
        default:
            break;
    }
    // Reached only by codes without a case above: 206 gives "Success" and 418 gives "Client
    // Error".
    if (status >= 100 && status < 200) return QStringLiteral("Informational");
    if (status >= 200 && status < 300) return QStringLiteral("Success");
    if (status >= 300 && status < 400) return QStringLiteral("Redirection");
    if (status >= 400 && status < 500) return QStringLiteral("Client Error");
    // Takes whatever the ranges leave over, such as 507.
    return QStringLiteral("Server Error");
}

}  // namespace quillet::kit
