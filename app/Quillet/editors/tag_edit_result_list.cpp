/*
 * Turns the server's reply to a tag edit into what the sheets show: a summary line and one row per
 * track with its changes. The same reply type serves the dry run and the write, and the flag
 * `written` selects wording and symbols. The summary, the row symbol and the check for anything to
 * write share one test of a writable track, so they agree. The last function wraps a sheet's
 * completion so that a successful write also refreshes the library.
 */
#include "app/Quillet/editors/tag_edit_result_list.hpp"

#include <QCoreApplication>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <array>
#include <utility>

namespace quillet::app {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("Quillet", text);
}

QString textOrDash(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QStringLiteral(u"\u2014");
}

// A message means the track is refused, even when its status is changed.
bool writable(const kit::schemas::TrackTagResult& track) {
    return track.status == kit::schemas::TagStatus::changed && !track.message;
}

}  // namespace

QString tagFieldLabel(const QString& field) {
    static constexpr std::array<std::pair<const char*, const char*>, 11> labels{{
        {"title", "Title"},
        {"artists", "Artist"},
        {"album", "Album"},
        {"albumArtist", "Album Artist"},
        {"trackNo", "Track"},
        {"discNo", "Disc"},
        {"year", "Year"},
        {"genres", "Genre"},
        {"label", "Label"},
        {"composers", "Composer"},
        {"cover", "Cover"},
    }};
    // The table is searched in order; a name without an entry falls through to the return below.
    for (const auto& [name, label] : labels)
        if (field == QLatin1String(name)) return tr(label);
    return field;
}

bool writesSomething(const kit::schemas::TagEditResult& result) {
    for (const auto& track : result.results)
        if (writable(track)) return true;
    return false;
}

QString tagEditSummary(const kit::schemas::TagEditResult& result, bool written) {
    qint64 changed = 0;
    qint64 notWritten = 0;
    qint64 unchanged = 0;
    for (const auto& track : result.results) {
        // The three tests are independent, so an unchanged track with a message adds to both
        // notWritten and unchanged, and an error without a message adds to none.
        if (writable(track)) ++changed;
        if (track.message) ++notWritten;
        if (track.status == kit::schemas::TagStatus::unchanged) ++unchanged;
    }
    // The first part appears even for 0, while the other two are left out when their count is 0.
    QStringList parts{(written ? tr("%1 written") : tr("%1 will be written")).arg(changed)};
    if (notWritten > 0) parts << tr("%1 cannot be written").arg(notWritten);
    if (unchanged > 0) parts << tr("%1 unchanged").arg(unchanged);
    const QString closing =
        written ? tr("The previous tags are kept, so \u201cUndo Last Tag Edit\u201d can bring them "
                     "back.")
                : tr("Audio data is never modified.");
    return parts.join(QStringLiteral(u" \u00b7 ")) + QStringLiteral(u" \u2014 ") + closing;
}

// The role names are in the order in which show() fills each row.
ResultListModel::ResultListModel(QObject* parent)
    : QObject(parent), tracks_({"trackId", "title", "symbol", "message", "changes", "unchanged"}) {}

void ResultListModel::show(const kit::schemas::TagEditResult& result, bool written) {
    QList<QVariantList> rows;
    for (const auto& track : result.results) {
        QString symbol;
        if (writable(track))
            symbol =
                written ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("pencil.circle");
        QVariantList changes;
        for (const auto& change : track.changes)
            changes << QVariantMap{
                {QStringLiteral("label"), tagFieldLabel(QString::fromStdString(change.field))},
                {QStringLiteral("old"), textOrDash(change.old)},
                {QStringLiteral("new"), textOrDash(change.new_)}};
        rows << QVariantList{QVariant::fromValue<qint64>(track.trackId),
                             QString::fromStdString(track.title),
                             symbol,
                             track.message ? QString::fromStdString(*track.message) : QString(),
                             changes,
                             track.status == kit::schemas::TagStatus::unchanged};
    }
    // Summary, flag and rows are all replaced before the signal, so a reader woken by it finds one
    // consistent result.
    summary_ = tagEditSummary(result, written);
    written_ = written;
    tracks_.setRows(std::move(rows));
    emit changed();
}

kit::Completion<kit::schemas::TagEditResult> refreshingAfterWrite(
    kit::Completion<kit::schemas::TagEditResult> apply, LibraryActions& actions, bool dryRun) {
    return [apply = std::move(apply), actions = &actions,
            dryRun](std::expected<kit::schemas::TagEditResult, kit::LinkError> reply) {
        // Decided before the reply is moved on to `apply`.
        const bool written = !dryRun && reply.has_value();
        apply(std::move(reply));
        // The sheet handles its reply first, then the library refreshes; a dry run or a failed
        // write refreshes nothing.
        if (written) actions->refreshLibrary();
    };
}

}  // namespace quillet::app
