/*
 * Builds display strings for an artist's facts and for link chips. artistFacts gathers the parts
 * that are present in a list and joins them last, so an absent field leaves no stray separator.
 * linkTitle matches a kind case-sensitively and hands what it doesn't know to capitalisedWords.
 * Neither keeps any state.
 */
#include "app/QuilletUI/about_texts.hpp"

#include <QCoreApplication>
#include <QStringList>

#include "app/QuilletUI/credit_texts.hpp"

namespace quillet::ui {
namespace {

// Precondition: `value` holds a string, since the dereference is unchecked; artistFacts tests each
// field before it calls this.
QString text(const std::optional<std::string>& value) {
    return QString::fromStdString(*value);
}

// The macro only marks the literals for the translation tools; the lookup itself happens in
// translate() at run time.
QString kindTitle(const QString& kind) {
    for (const char* known :
         {QT_TRANSLATE_NOOP("QuilletUI", "Person"), QT_TRANSLATE_NOOP("QuilletUI", "Group"),
          QT_TRANSLATE_NOOP("QuilletUI", "Orchestra"), QT_TRANSLATE_NOOP("QuilletUI", "Choir")}) {
        if (kind == QLatin1String(known)) return QCoreApplication::translate("QuilletUI", known);
    }
    return kind;
}

}  // namespace

QString artistFacts(const kit::schemas::ArtistAbout& about) {
    QStringList parts;
    if (about.kind) parts << kindTitle(text(about.kind));
    if (about.country) parts << text(about.country);
    if (about.begin) {
        parts
            << (about.end
                    ? text(about.begin) + QStringLiteral(" – ") + text(about.end)
                    : QCoreApplication::translate("QuilletUI", "Since %1").arg(text(about.begin)));
    }
    if (about.disambiguation) parts << text(about.disambiguation);
    return parts.join(QStringLiteral(" · "));
}

QString linkTitle(const QString& kind) {
    if (kind == u"official") return QCoreApplication::translate("QuilletUI", "Official Site");
    if (kind == u"musicbrainz") return QStringLiteral("MusicBrainz");
    if (kind == u"discogs") return QStringLiteral("Discogs");
    if (kind == u"bandcamp") return QStringLiteral("Bandcamp");
    if (kind == u"youtube") return QStringLiteral("YouTube");
    return capitalisedWords(kind);
}

}  // namespace quillet::ui
