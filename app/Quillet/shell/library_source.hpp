#pragma once

#include <expected>
#include <variant>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace quillet::app {

// Which library server the app uses: the one it carries and starts on this computer, or a server
// elsewhere on the network, shown by `name` and reached at `url`.
struct LibrarySource {
    struct Local {
        bool operator==(const Local&) const = default;
    };
    struct Remote {
        QString name;
        QUrl url;
        bool operator==(const Remote&) const = default;
    };

    std::variant<Local, Remote> where = Local{};

    static LibrarySource local() { return {}; }
    static LibrarySource remote(QString name, QUrl url) {
        return {Remote{std::move(name), std::move(url)}};
    }
    bool isLocal() const { return std::holds_alternative<Local>(where); }
    const Remote* remote() const { return std::get_if<Remote>(&where); }

    // What the app calls the source wherever it names it: "This Computer" or the server's name.
    QString label() const;

    bool operator==(const LibrarySource&) const = default;
};

// The JSON form kept in the settings: {"local":{}} or {"remote":{"name":...,"url":...}}.
QByteArray encodeLibrarySource(const LibrarySource& source);
// Reads the JSON form; other keys of the outer object are ignored, but exactly one of "local" and
// "remote" must be there. The error is a sentence for the log.
std::expected<LibrarySource, QString> decodeLibrarySource(const QByteArray& json);

}  // namespace quillet::app
