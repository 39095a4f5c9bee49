/*
 * Turns one release candidate into the flat row of display values that a candidate list shows.
 * candidateRow gathers the other functions' texts, so details, score and match kind are worded in
 * one place each. Its values are positional and pair with the names from candidateRowRoles, so the
 * two lists must change together.
 */
#include "app/Quillet/editors/release_candidate_row.hpp"

#include <QCoreApplication>
#include <QStringList>
#include <QUrl>
#include <cmath>

namespace quillet::app {

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("Quillet", text);
}

}  // namespace

QString candidateDetails(const kit::schemas::ReleaseCandidate& candidate) {
    QStringList parts;
    // Each entry points to an optional text; absent ones are skipped and leave no stray separator.
    for (const auto* part :
         {&candidate.date, &candidate.country, &candidate.label, &candidate.catalogNumber})
        if (*part) parts << QString::fromStdString(**part);
    // A disc count of 0 or 1 gives the short form.
    if (candidate.discCount < 2)
        parts << translated("%1 tracks").arg(candidate.trackCount);
    else
        parts << translated("%1 tracks \u00b7 %2 discs")
                     .arg(candidate.trackCount)
                     .arg(candidate.discCount);
    return parts.join(QStringLiteral(u" \u00b7 "));
}

QString candidateScore(double score) {
    // 0.125 becomes 12.5 and then "13%".
    return QString::number(static_cast<long long>(std::round(score * 100))) + u'%';
}

QString candidateMatchKind(const kit::schemas::ReleaseCandidate& candidate) {
    if (candidate.source == "fingerprint")
        return translated("%1 by sound").arg(candidate.recognizedTracks);
    return translated("by name");
}

QList<QByteArray> candidateRowRoles() {
    return {"candidateId", "title",       "artist",  "details",  "coverUrl",
            "score",       "strongScore", "bySound", "matchKind"};
}

QVariantList candidateRow(const kit::schemas::ReleaseCandidate& candidate) {
    QUrl cover;
    if (candidate.coverUrl) {
        // A relative address can be valid too, so the scheme is checked as well.
        const QUrl url(QString::fromStdString(*candidate.coverUrl), QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty()) cover = url;
    }
    // The threshold uses the unrounded score: 0.796 reads "80%" and is still not strong.
    return {QString::fromStdString(candidate.id),
            QString::fromStdString(candidate.title),
            QString::fromStdString(candidate.artist),
            candidateDetails(candidate),
            cover,
            candidateScore(candidate.score),
            candidate.score >= 0.8,
            candidate.source == "fingerprint",
            candidateMatchKind(candidate)};
}

}  // namespace quillet::app
