#pragma once

#include <QString>

// The failure of one request of the server link, as handed to whoever asked.
namespace quillet::kit {

struct LinkError {
    enum class Kind {
        http,         // a reply outside 200 to 299 (or no HTTP reply): `status` and `message`
        transport,    // no connection, refused, reset, cancelled: `message` is Qt's text
        timedOut,     // nothing moved for longer than the request's inactivity limit
        invalidBody,  // the request body could not be written as JSON; nothing was sent
        decoding,     // the reply did not decode into the expected record
    };

    Kind kind = Kind::transport;
    int status = 0;
    QString message;

    static LinkError http(int status, QString message);
    static LinkError transport(QString message);
    static LinkError timedOut(QString message);
    static LinkError invalidBody(QString message);
    static LinkError decoding(QString message);

    // The sentence shown to users: "Server error <status>: <message>" for `http`, the message
    // itself otherwise.
    QString description() const;

    friend bool operator==(const LinkError&, const LinkError&) = default;
};

// The reason phrase of an HTTP status, used when an error reply carries no error object.
QString reasonPhrase(int status);

}  // namespace quillet::kit
