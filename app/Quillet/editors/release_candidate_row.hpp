#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// The details line of a release candidate: date, country, label and catalogue number when
// given, then "<n> tracks", or "<n> tracks · <m> discs" from two discs on, joined by " · ".
QString candidateDetails(const kit::schemas::ReleaseCandidate& candidate);
// The score as a whole percentage, halves rounded away from zero ("93%").
QString candidateScore(double score);
// "<n> by sound" for a release found by the tracks' sound, "by name" otherwise.
QString candidateMatchKind(const kit::schemas::ReleaseCandidate& candidate);

// The roles of a candidate row, in order, and the row of one candidate: "candidateId", "title",
// "artist", "details", "coverUrl" (empty unless a valid address), "score", "strongScore" (from
// 0.8), "bySound", "matchKind".
QList<QByteArray> candidateRowRoles();
QVariantList candidateRow(const kit::schemas::ReleaseCandidate& candidate);

}  // namespace quillet::app
