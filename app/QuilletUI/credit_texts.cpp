/*
 * Turns credit data into the strings the views show. A role goes through an ordered table and
 * falls back on `capitalisedWords`; track positions are shortened by `trackList`, whose result
 * `creditDetailLine` puts behind the detail. The table holds source texts only marked for
 * translation, and the lookup happens at each call, so a title follows the language installed at
 * that moment.
 */
#include "app/QuilletUI/credit_texts.hpp"

#include <QCoreApplication>
#include <QStringList>
#include <array>
#include <utility>

namespace quillet::ui {
namespace {

// `key` is compared whole and case-sensitively with the role; `title` is the untranslated source
// text and has to go through `translate` before it is shown.
struct RoleTitle {
    const char* key;
    const char* title;
};

// First match wins; several keys may share a title.
constexpr std::array roleTitles{
    RoleTitle{"composer", QT_TRANSLATE_NOOP("QuilletUI", "Composer")},
    RoleTitle{"lyricist", QT_TRANSLATE_NOOP("QuilletUI", "Lyricist")},
    RoleTitle{"writer", QT_TRANSLATE_NOOP("QuilletUI", "Writer")},
    RoleTitle{"librettist", QT_TRANSLATE_NOOP("QuilletUI", "Librettist")},
    RoleTitle{"arranger", QT_TRANSLATE_NOOP("QuilletUI", "Arranger")},
    RoleTitle{"orchestrator", QT_TRANSLATE_NOOP("QuilletUI", "Orchestrator")},
    RoleTitle{"conductor", QT_TRANSLATE_NOOP("QuilletUI", "Conductor")},
    RoleTitle{"performing orchestra", QT_TRANSLATE_NOOP("QuilletUI", "Orchestra")},
    RoleTitle{"chorus master", QT_TRANSLATE_NOOP("QuilletUI", "Chorus Master")},
    RoleTitle{"performer", QT_TRANSLATE_NOOP("QuilletUI", "Performer")},
    RoleTitle{"vocal", QT_TRANSLATE_NOOP("QuilletUI", "Vocals")},
    RoleTitle{"instrument", QT_TRANSLATE_NOOP("QuilletUI", "Musicians")},
    RoleTitle{"programming", QT_TRANSLATE_NOOP("QuilletUI", "Programming")},
    RoleTitle{"producer", QT_TRANSLATE_NOOP("QuilletUI", "Producer")},
    RoleTitle{"co-producer", QT_TRANSLATE_NOOP("QuilletUI", "Co-producer")},
    RoleTitle{"executive producer", QT_TRANSLATE_NOOP("QuilletUI", "Executive Producer")},
    RoleTitle{"recording", QT_TRANSLATE_NOOP("QuilletUI", "Recording")},
    RoleTitle{"mix", QT_TRANSLATE_NOOP("QuilletUI", "Mixing")},
    RoleTitle{"engineer", QT_TRANSLATE_NOOP("QuilletUI", "Engineer")},
    RoleTitle{"audio", QT_TRANSLATE_NOOP("QuilletUI", "Engineer")},
    RoleTitle{"sound", QT_TRANSLATE_NOOP("QuilletUI", "Engineer")},
    RoleTitle{"mastering", QT_TRANSLATE_NOOP("QuilletUI", "Mastering")},
    RoleTitle{"remixer", QT_TRANSLATE_NOOP("QuilletUI", "Remixer")},
    RoleTitle{"editor", QT_TRANSLATE_NOOP("QuilletUI", "Editor")},
    RoleTitle{"design", QT_TRANSLATE_NOOP("QuilletUI", "Design")},
    RoleTitle{"graphic design", QT_TRANSLATE_NOOP("QuilletUI", "Design")},
    RoleTitle{"art direction", QT_TRANSLATE_NOOP("QuilletUI", "Art Direction")},
    RoleTitle{"illustration", QT_TRANSLATE_NOOP("QuilletUI", "Illustration")},
    RoleTitle{"photography", QT_TRANSLATE_NOOP("QuilletUI", "Photography")},
    RoleTitle{"liner notes", QT_TRANSLATE_NOOP("QuilletUI", "Liner Notes")},
};

// The most positions that `trackList` writes out before it cuts the list.
constexpr qsizetype shownPositions = 8;

}  // namespace

// Only whitespace starts a new word, so "co-writer" becomes "Co-writer". The spaces themselves are
// kept: "mIXED  uP" becomes "Mixed  Up" with both spaces.
QString capitalisedWords(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool wordStart = true;
    for (const QChar c : text) {
        result += wordStart ? c.toUpper() : c.toLower();
        wordStart = c.isSpace();
    }
    return result;
}

QString creditRoleTitle(const QString& role) {
    for (const auto& row : roleTitles) {
        // "COMPOSER" does not match "composer": it still comes out as "Composer", but by way of
        // the fallback and so untranslated.
        if (role == QLatin1String(row.key))
            return QCoreApplication::translate("QuilletUI", row.title);
    }
    return capitalisedWords(role);
}

std::optional<QString> trackList(const std::vector<std::string>& positions) {
    if (positions.empty()) return std::nullopt;
    QStringList shown;
    // Stops at whichever comes first, the end of the list or the limit: three positions give three
    // entries, ten give eight.
    for (qsizetype i = 0; i < qsizetype(positions.size()) && i < shownPositions; ++i) {
        shown << QString::fromStdString(positions[std::size_t(i)]);
    }
    QString joined = shown.join(QStringLiteral(", "));
    // Exactly eight positions are complete and get no ellipsis; the ninth is the first to be cut.
    if (qsizetype(positions.size()) > shownPositions) joined += QStringLiteral("…");
    // The wording follows the full count, not the shown one. `arg` fills the placeholder once and
    // does not scan the inserted text, so a position that reads "%1" stays as it is.
    return positions.size() == 1
               ? QCoreApplication::translate("QuilletUI", "Track %1").arg(joined)
               : QCoreApplication::translate("QuilletUI", "Tracks %1").arg(joined);
}

QString creditDetailLine(const kit::schemas::CreditName& name) {
    QStringList parts;
    // Tests whether a detail is there, not whether it has text: an empty one adds an empty part,
    // and the separator then leads the line.
    if (name.detail) parts << QString::fromStdString(*name.detail);
    if (auto tracks = trackList(name.tracks)) parts << *tracks;
    return parts.join(QStringLiteral(" · "));
}

QString creditNamesText(const std::vector<kit::schemas::CreditName>& names) {
    QStringList written;
    for (const auto& name : names) {
        QString text = QString::fromStdString(name.name);
        // An empty detail still writes its brackets, as in "B ()". Track positions are not used in
        // this text.
        if (name.detail) text += QStringLiteral(" (") + QString::fromStdString(*name.detail) + u')';
        written << std::move(text);
    }
    return written.join(QStringLiteral(", "));
}

}  // namespace quillet::ui
