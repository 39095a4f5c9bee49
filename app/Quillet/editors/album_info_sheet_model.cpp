/*
 * Moves the album information sheet through its phases and holds the user's choices. `start()`
 * asks for the match, whose reply fills the candidates and opens the choice. `preview()` and
 * `write()` both go through `run`, which sends the same choices with the dry run on or off and
 * ends in the review or in the finished state. The option setters act only while choosing, so a
 * write sends exactly what was reviewed. An error reply from the server leads to the failed phase
 * through `fail`.
 */
#include "app/Quillet/editors/album_info_sheet_model.hpp"

#include <QCoreApplication>
#include <QVariantMap>
#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/Quillet/editors/release_candidate_row.hpp"

namespace quillet::app {

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("Quillet", text);
}

// The fields the sheet can fill, in the order of the options column, with their labels.
constexpr std::array<std::pair<const char*, const char*>, 9> fillFields{{
    {"title", "Track titles"},
    {"artists", "Track artists"},
    {"trackNo", "Track numbers"},
    {"discNo", "Disc numbers"},
    {"album", "Album"},
    {"albumArtist", "Album artist"},
    {"year", "Year"},
    {"genres", "Genres"},
    {"label", "Label"},
}};

// Serves as the first selection, as the list of keys that may be ticked, and in `run` as the test
// for whether a field list is needed.
QSet<QString> allFields() {
    QSet<QString> all;
    for (const auto& [key, label] : fillFields)
        all.insert(QString::fromLatin1(key));
    return all;
}

}  // namespace

AlbumInfoSheetModel::AlbumInfoSheetModel(LibraryActions& actions, AlbumInfoTarget target,
                                         ui::WebPageOpener opener, QObject* parent)
    : QObject(parent),
      actions_(actions),
      target_(std::move(target)),
      opener_(std::move(opener)),
      fields_(allFields()),
      candidates_(candidateRowRoles()),
      results_(this) {}

QString AlbumInfoSheetModel::phase() const {
    switch (phase_) {
        case Phase::searching:
            return QStringLiteral("searching");
        case Phase::choosing:
            return QStringLiteral("choosing");
        case Phase::previewing:
            return QStringLiteral("previewing");
        case Phase::reviewing:
            return QStringLiteral("reviewing");
        case Phase::writing:
            return QStringLiteral("writing");
        case Phase::done:
            return QStringLiteral("done");
        case Phase::failed:
            return QStringLiteral("failed");
    }
    return {};
}

QStringList AlbumInfoSheetModel::notes() const {
    QStringList notes;
    if (match_)
        for (const auto& note : match_->notes)
            notes << QString::fromStdString(note);
    return notes;
}

bool AlbumInfoSheetModel::showsNotFound() const {
    if (!match_ || !match_->candidates.empty()) return false;
    // Depends on how the server words the start of its note; with other wording both messages
    // would show.
    return std::none_of(match_->notes.begin(), match_->notes.end(), [](const std::string& note) {
        return note.starts_with("MusicBrainz is not reachable");
    });
}

QString AlbumInfoSheetModel::recognizedLine() const {
    // With no fingerprinted track the line would read "0 of 0", so it stays empty.
    if (!match_ || match_->fingerprinted <= 0) return {};
    return translated("Recognized %1 of %2 tracks by their sound")
        .arg(match_->recognized)
        .arg(match_->fingerprinted);
}

void AlbumInfoSheetModel::setSelected(const QString& id) {
    if (phase_ != Phase::choosing || selected_ == id) return;
    selected_ = id;
    emit optionsChanged();
}

int AlbumInfoSheetModel::selectedIndex() const {
    // -1 stands for no match yet, no selection, or an id that is not among the candidates.
    if (!match_ || !selected_) return -1;
    for (std::size_t i = 0; i < match_->candidates.size(); ++i)
        if (QString::fromStdString(match_->candidates[i].id) == *selected_) return int(i);
    return -1;
}

void AlbumInfoSheetModel::setOnlyMissing(bool onlyMissing) {
    if (phase_ != Phase::choosing || onlyMissing_ == onlyMissing) return;
    onlyMissing_ = onlyMissing;
    emit optionsChanged();
}

void AlbumInfoSheetModel::setCover(bool cover) {
    if (phase_ != Phase::choosing || cover_ == cover) return;
    cover_ = cover;
    emit optionsChanged();
}

QString AlbumInfoSheetModel::coverLabel() const {
    return target_.hasCover ? translated("Replace the cover") : translated("Add the cover");
}

QVariantList AlbumInfoSheetModel::fieldNames() const {
    QVariantList names;
    for (const auto& [key, label] : fillFields)
        names << QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)},
                             {QStringLiteral("label"), translated(label)}};
    return names;
}

void AlbumInfoSheetModel::setFieldChecked(const QString& key, bool checked) {
    // Unknown keys are refused because `run` compares `fields_` with the full set, and a stray key
    // would make them differ even with all nine ticked.
    if (phase_ != Phase::choosing || !allFields().contains(key) || fields_.contains(key) == checked)
        return;
    if (checked)
        fields_.insert(key);
    else
        fields_.remove(key);
    emit optionsChanged();
}

bool AlbumInfoSheetModel::canReview() const {
    // The cover alone is enough for a review, even with no field ticked.
    return selected_.has_value() && (!fields_.isEmpty() || cover_);
}

bool AlbumInfoSheetModel::canWrite() const {
    return phase_ == Phase::reviewing && result_ && writesSomething(*result_);
}

std::optional<QUrl> AlbumInfoSheetModel::selectedPage() const {
    const int index = selectedIndex();
    // A valid index also means that `match_` is set, so the access below needs no check of its
    // own.
    if (phase_ != Phase::choosing || index < 0) return std::nullopt;
    return ui::webPageUrl(QString::fromStdString(match_->candidates[std::size_t(index)].url));
}

void AlbumInfoSheetModel::start() {
    // The cover starts ticked only for an album without artwork, so an existing cover is replaced
    // only when the user asks for it.
    cover_ = !target_.hasCover;
    emit optionsChanged();
    search();
}

void AlbumInfoSheetModel::search() {
    setPhase(Phase::searching);
    actions_.server().matchAlbum(
        target_.id,
        requests_.track<kit::schemas::AlbumMatchResult>(
            [this](std::expected<kit::schemas::AlbumMatchResult, kit::LinkError> reply) {
                if (!reply) return fail(reply.error());
                match_ = std::move(*reply);
                // An id chosen from an earlier match may be absent from this one, so the choice
                // starts again at the first candidate.
                selected_.reset();
                if (!match_->candidates.empty())
                    selected_ = QString::fromStdString(match_->candidates.front().id);
                QList<QVariantList> rows;
                for (const auto& candidate : match_->candidates)
                    rows << candidateRow(candidate);
                candidates_.setRows(std::move(rows));
                // Comes last, because its signals make the views read the match, the selection and
                // the rows set above.
                setPhase(Phase::choosing);
            }));
}

void AlbumInfoSheetModel::preview() {
    if (phase_ == Phase::choosing && canReview()) run(true, Phase::previewing);
}

void AlbumInfoSheetModel::write() {
    if (canWrite()) run(false, Phase::writing);
}

void AlbumInfoSheetModel::run(bool dryRun, Phase working) {
    std::optional<std::vector<std::string>> fields;
    // No list stands for all nine fields and an empty list for none. The loop follows the table,
    // so ticking genres and then year still sends "year", "genres", whatever order the set holds
    // them in.
    if (fields_ != allFields()) {
        fields.emplace();
        for (const auto& [key, label] : fillFields)
            if (fields_.contains(QString::fromLatin1(key))) fields->push_back(key);
    }
    // Leaving the old phase before sending makes a second `preview()` or `write()` do nothing
    // while this request runs.
    setPhase(working);
    auto apply = requests_.track<kit::schemas::TagEditResult>(
        [this, dryRun](std::expected<kit::schemas::TagEditResult, kit::LinkError> reply) {
            if (!reply) return fail(reply.error());
            // Stored before the phase changes, since `canWrite` is read again on that signal and
            // looks at this result.
            result_ = *reply;
            results_.show(*reply, !dryRun);
            setPhase(dryRun ? Phase::reviewing : Phase::done);
        });
    // The refresh wraps the tracked callback from outside, so a finished write still refreshes the
    // library after the sheet has closed and `apply` no longer runs.
    actions_.server().enrichAlbum(target_.id, selected_.value_or(QString()), cover_, onlyMissing_,
                                  fields, dryRun,
                                  refreshingAfterWrite(std::move(apply), actions_, dryRun));
}

void AlbumInfoSheetModel::back() {
    // The choices stay as they were. The old result stays too, but `canWrite` asks for the
    // reviewing phase, so a new preview has to come before a write.
    if (phase_ == Phase::reviewing && match_) setPhase(Phase::choosing);
}

void AlbumInfoSheetModel::openMusicBrainz() {
    if (const auto page = selectedPage()) opener_(*page);
}

void AlbumInfoSheetModel::close() {
    // A reply still on its way no longer reaches this sheet; a write already sent goes on.
    requests_.supersede();
    actions_.setAlbumInfoTarget(std::nullopt);
}

void AlbumInfoSheetModel::setPhase(Phase phase) {
    phase_ = phase;
    emit phaseChanged();
    // The MusicBrainz link depends on the phase but notifies through this signal, as does the
    // selection that `search` sets.
    emit optionsChanged();
}

void AlbumInfoSheetModel::fail(const kit::LinkError& error) {
    // `failure` notifies with the phase, so the text has to be in place first.
    failure_ = error.description();
    setPhase(Phase::failed);
}

}  // namespace quillet::app
