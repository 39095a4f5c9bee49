/*
 * Holds the state of the tag editor: the form's texts, the chosen cover, and the steps from
 * editing through a dry run to the write. load() fills the form with what the tracks share and
 * remembers it as the starting point; edit() then sends only the texts that differ from it. run()
 * serves both the dry run, which leads to the review, and the write, which leads to the report; a
 * failure of either leads back to editing. The cover is kept apart from the texts and is either
 * replaced, removed or left alone.
 */
#include "app/Quillet/editors/tag_editor_sheet_model.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <algorithm>
#include <set>
#include <utility>

namespace quillet::app {

namespace {

QString translated(const char* text) {
    return QCoreApplication::translate("Quillet", text);
}

// The enumerators index values_, initial_ and tagEditorFieldNames alike, so their order must match
// the order of the names. load() also relies on titleField being the first and composersField the
// last.
enum Field {
    titleField,
    artistsField,
    albumField,
    albumArtistField,
    trackNoField,
    discNoField,
    yearField,
    genresField,
    labelField,
    composersField
};

// Gives -1 for an unknown name; callers test for it before using the index.
int fieldIndex(const QString& name) {
    for (std::size_t i = 0; i < tagEditorFieldNames.size(); ++i)
        if (name == QLatin1String(tagEditorFieldNames[i])) return int(i);
    return -1;
}

// Blanks are the Unicode space separators and the tab; line breaks are not.
bool blank(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Text made of blanks only becomes empty, as `begin` then reaches `end` and the second loop does
// not run.
QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString optionalText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

QString optionalNumber(const std::optional<std::int64_t>& number) {
    return number ? QString::number(*number) : QString();
}

// The separator is one that tagEditList splits again: "Rock" and "Pop" become "Rock; Pop" and, if
// edited, two entries once more.
QString joined(const std::vector<std::string>& list) {
    QStringList texts;
    for (const auto& item : list)
        texts << QString::fromStdString(item);
    return texts.join(QStringLiteral("; "));
}

// The text of `field` for one track as the form shows it (not for the label).
QString fieldText(const kit::schemas::Track& track, int field) {
    switch (field) {
        case titleField:
            return QString::fromStdString(track.title);
        case artistsField: {
            std::vector<std::string> names;
            for (const auto& artist : track.artists)
                names.push_back(artist.name);
            return joined(names);
        }
        case albumField:
            return optionalText(track.album);
        case albumArtistField:
            return optionalText(track.albumArtist);
        case trackNoField:
            return optionalNumber(track.trackNo);
        case discNoField:
            return optionalNumber(track.discNo);
        case yearField:
            return optionalNumber(track.year);
        case genresField:
            return joined(track.genres);
        case composersField:
            return optionalText(track.composer);
        // The label ends up here too: load() takes it from the album instead of the track.
        default:
            return {};
    }
}

}  // namespace

// Splits at semicolons, trims each piece and drops the empty ones: " Rock ;; Pop; " gives "Rock"
// and "Pop". Text with nothing but blanks and semicolons gives an empty list. Order and duplicates
// are kept.
std::vector<std::string> tagEditList(const QString& text) {
    std::vector<std::string> list;
    for (const auto& piece : text.split(u';', Qt::SkipEmptyParts)) {
        const QString trimmed = trimBlanks(piece);
        if (!trimmed.isEmpty()) list.push_back(trimmed.toStdString());
    }
    return list;
}

// Reads a whole number with an optional sign; whatever is not one counts as 0. " 7 " and "+7" give
// 7, while "", "-", "7a" and "1.5" give 0.
std::int64_t tagEditNumber(const QString& text) {
    const QString trimmed = trimBlanks(text);
    const qsizetype digitsFrom = trimmed.startsWith(u'+') || trimmed.startsWith(u'-') ? 1 : 0;
    // Nothing is left after the sign, or the text was empty from the start.
    if (trimmed.size() == digitsFrom) return 0;
    // toLongLong ignores whitespace around the number, so without this check "7" followed by a
    // line break would pass; trimBlanks leaves line breaks in place.
    for (qsizetype i = digitsFrom; i < trimmed.size(); ++i)
        if (trimmed[i] < u'0' || trimmed[i] > u'9') return 0;
    bool ok = false;
    const qint64 number = trimmed.toLongLong(&ok, 10);
    // At this point only a number too large or too small for 64 bits fails.
    return ok ? number : 0;
}

TagEditorSheetModel::TagEditorSheetModel(LibraryActions& actions,
                                         std::vector<kit::schemas::Track> tracks, QObject* parent)
    : QObject(parent), actions_(actions), tracks_(std::move(tracks)), results_(this) {}

void TagEditorSheetModel::setServerInfo(const std::optional<kit::schemas::ServerInfo>& info) {
    // The warning needs at least one known source and none that is writable. Missing server
    // information or an empty source list gives no warning.
    const bool warning = info && !info->sources.empty() &&
                         std::ranges::none_of(info->sources, &kit::schemas::Source::writable);
    if (warning == readOnlyWarning_) return;
    readOnlyWarning_ = warning;
    emit readOnlyWarningChanged();
}

QString TagEditorSheetModel::title() const {
    if (single()) return translated("Edit Tags");
    return translated("Edit Tags of %1 Tracks").arg(tracks_.size());
}

QString TagEditorSheetModel::subtitle() const {
    if (single())
        return QString::fromStdString(tracks_.front().artist) + QStringLiteral(u" \u2014 ") +
               QString::fromStdString(tracks_.front().title);
    return translated("Only the fields you change are written; the others stay as they are.");
}

QString TagEditorSheetModel::phase() const {
    switch (phase_) {
        case Phase::editing:
            return QStringLiteral("editing");
        case Phase::working:
            return QStringLiteral("working");
        case Phase::reviewing:
            return QStringLiteral("reviewing");
        case Phase::done:
            return QStringLiteral("done");
    }
    return {};
}

// True once the form would send something: a text that differs from its loaded value, a new cover
// or a removal. Typing the loaded text back in makes the field count as untouched again.
bool TagEditorSheetModel::canReview() const {
    return edit() != kit::TagEditFields() || coverData_ || removeCover_;
}

// result_ outlives the review: it remains after back() and also holds the report of a finished
// write. The phase test keeps such a leftover from allowing a write.
bool TagEditorSheetModel::canWrite() const {
    return phase_ == Phase::reviewing && result_ && writesSomething(*result_);
}

QString TagEditorSheetModel::value(const QString& field) const {
    const int index = fieldIndex(field);
    return index < 0 ? QString() : values_[std::size_t(index)];
}

void TagEditorSheetModel::setValue(const QString& field, const QString& text) {
    const int index = fieldIndex(field);
    // Unknown names are ignored, and setting the same text again emits nothing.
    if (index < 0 || values_[std::size_t(index)] == text) return;
    values_[std::size_t(index)] = text;
    emit valuesChanged();
    emit editChanged();
}

// Title and track number belong to one track each, so they are closed when several are edited. An
// unknown name has index -1 and is not editable.
bool TagEditorSheetModel::editable(const QString& field) const {
    const int index = fieldIndex(field);
    if (index == titleField || index == trackNoField) return single();
    return index >= 0;
}

bool TagEditorSheetModel::mixed(const QString& field) const {
    return mixed_.contains(field);
}

QString TagEditorSheetModel::placeholder(const QString& field) const {
    // Differing values take precedence, so the titles of several tracks read "Multiple values"
    // when they differ and "Single track only" when they are all the same.
    if (mixed(field)) return translated("Multiple values");
    switch (fieldIndex(field)) {
        case titleField:
        case trackNoField:
            return single() ? QString() : translated("Single track only");
        case artistsField:
        case genresField:
        case composersField:
            return translated("Separate several with ;");
        default:
            return {};
    }
}

// Collects the fields whose text differs from the loaded one; the others keep their default, which
// canReview() takes as no edit. Clearing a field is a change too: a year "1999" emptied is sent as
// 0, and an emptied genre text as an empty list.
kit::TagEditFields TagEditorSheetModel::edit() const {
    kit::TagEditFields fields;
    // Yields the current text if it was changed and null otherwise, so each line below both tests
    // and reads its field.
    const auto changed = [&](int field) -> const QString* {
        const auto index = std::size_t(field);
        return values_[index] == initial_[index] ? nullptr : &values_[index];
    };
    if (const auto* text = changed(titleField)) fields.title = text->toStdString();
    if (const auto* text = changed(artistsField)) fields.artists = tagEditList(*text);
    if (const auto* text = changed(albumField)) fields.album = text->toStdString();
    if (const auto* text = changed(albumArtistField)) fields.albumArtist = text->toStdString();
    if (const auto* text = changed(trackNoField)) fields.trackNo = tagEditNumber(*text);
    if (const auto* text = changed(discNoField)) fields.discNo = tagEditNumber(*text);
    if (const auto* text = changed(yearField)) fields.year = tagEditNumber(*text);
    if (const auto* text = changed(genresField)) fields.genres = tagEditList(*text);
    if (const auto* text = changed(labelField)) fields.label = text->toStdString();
    if (const auto* text = changed(composersField)) fields.composers = tagEditList(*text);
    return fields;
}

void TagEditorSheetModel::load() {
    // The form is filled once. A second call, also while the album request is still running, must
    // not overwrite the texts.
    if (loaded_ || loading_) return;
    loading_ = true;
    Values values;
    QStringList mixedNames;
    for (int field = titleField; field <= composersField; ++field) {
        // The label is not read from the track records; it is fetched with the album below.
        if (field == labelField) continue;
        // Collects the distinct texts of this field. A missing value counts as empty text, so one
        // track with the year 1999 and one without a year make the field mixed.
        std::set<QString> texts;
        for (const auto& track : tracks_)
            texts.insert(fieldText(track, field));
        if (texts.size() == 1)
            values[std::size_t(field)] = *texts.begin();
        else
            mixedNames << QString::fromLatin1(tagEditorFieldNames[std::size_t(field)]);
    }
    // Completes the loading, either at once or when the album reply arrives. It holds its own copy
    // of the mixed names, since load() may have returned by then. Giving values_ and initial_ the
    // same texts makes edit() start out empty.
    const auto finish = [this, mixedNames](Values loadedValues) {
        values_ = loadedValues;
        initial_ = std::move(loadedValues);
        mixed_ = mixedNames;
        loaded_ = true;
        loading_ = false;
        emit valuesChanged();
        emit editChanged();
    };
    std::set<std::int64_t> albumIds;
    for (const auto& track : tracks_)
        if (track.albumId) albumIds.insert(*track.albumId);
    // Tracks without an album id are passed over. With no album or several there is no single
    // label to show, so the form is finished with the label blank.
    if (albumIds.size() != 1) return finish(std::move(values));
    actions_.server().album(
        *albumIds.begin(), albumLoad_.track<kit::schemas::AlbumDetail>(
                               [finish, values = std::move(values)](
                                   std::expected<kit::schemas::AlbumDetail, kit::LinkError> reply) {
                                   // The captured values are const inside this lambda, so the
                                   // label goes into a copy.
                                   auto loadedValues = values;
                                   // A failed album request only leaves the label blank; the form
                                   // still opens and no error is shown.
                                   if (reply)
                                       loadedValues[labelField] = optionalText(reply->album.label);
                                   finish(std::move(loadedValues));
                               }));
}

// Sends the edit, as a trial if `dryRun` is set and for real otherwise. Only one request runs at a
// time: calls during the working phase are ignored.
void TagEditorSheetModel::run(bool dryRun) {
    if (phase_ == Phase::working) return;
    std::vector<std::int64_t> ids;
    for (const auto& track : tracks_)
        ids.push_back(track.id);
    setError({});
    setPhase(Phase::working);
    // Goes through runs_ so that the reply is dropped once the sheet is gone, as the lambda uses
    // `this`.
    auto apply = runs_.track<kit::schemas::TagEditResult>(
        [this, dryRun](std::expected<kit::schemas::TagEditResult, kit::LinkError> reply) {
            if (!reply) {
                setError(reply.error().description());
                // A failed write also returns to editing, not to the review. The typed texts and
                // the cover are kept, so the user can try again.
                setPhase(Phase::editing);
                return;
            }
            // The result is stored before the phase changes, because canWrite() reads both when
            // phaseChanged is handled.
            result_ = *reply;
            results_.show(*reply, !dryRun);
            setPhase(dryRun ? Phase::reviewing : Phase::done);
        });
    // The refresh is wrapped around the tracked completion, not put inside it, so it still happens
    // after a write whose sheet has been closed.
    actions_.server().editTags(ids, edit(), coverData_, removeCover_, dryRun,
                               refreshingAfterWrite(std::move(apply), actions_, dryRun));
}

void TagEditorSheetModel::back() {
    // Only a review can be left this way; a running request and a finished write stay where they
    // are.
    if (phase_ == Phase::reviewing) setPhase(Phase::editing);
}

void TagEditorSheetModel::close() {
    emit closed();
    actions_.setTagTarget(std::nullopt);
}

void TagEditorSheetModel::setPhase(Phase phase) {
    phase_ = phase;
    emit phaseChanged();
}

void TagEditorSheetModel::setError(const QString& error) {
    if (error_ == error) return;
    error_ = error;
    emit errorChanged();
}

// ----- the cover row

QUrl TagEditorSheetModel::currentCoverUrl() const {
    // The first track stands for all of them, even if the others have different artwork. Without
    // artwork, or if no address can be made, the result is an empty URL.
    if (tracks_.empty() || !tracks_.front().artwork) return {};
    return actions_.server()
        .artworkURL(QString::fromStdString(*tracks_.front().artwork), 300)
        .value_or(QUrl());
}

QString TagEditorSheetModel::coverCaption() const {
    // A removal is described first; setCover() callers never combine it with new image data.
    if (removeCover_)
        return single() ? translated("The cover will be removed from this file.")
                        : translated("The cover will be removed from these files.");
    const QString tracks =
        single() ? translated("this track") : translated("all %1 tracks").arg(tracks_.size());
    if (coverData_)
        return translated("New cover %1\u00d7%2 for %3. JPEG or PNG.")
            .arg(coverSize_.width())
            .arg(coverSize_.height())
            .arg(tracks);
    return translated("Choose or drop a JPEG or PNG. It replaces the front cover of %1.")
        .arg(tracks);
}

void TagEditorSheetModel::setDroppingCover(bool dropping) {
    if (droppingCover_ == dropping) return;
    droppingCover_ = dropping;
    emit droppingCoverChanged();
}

// Reads and checks an image file and, only if every step succeeds, makes it the new cover. `ok`
// carries the outcome from step to step, so a failure skips the remaining ones and ends in the
// same message.
void TagEditorSheetModel::loadCover(const QUrl& file) {
    // Empty for an address that is not a local file, which fails the check below.
    const QString path = file.toLocalFile();
    const QString extension = QFileInfo(path).suffix().toLower();
    QByteArray bytes;
    QSize size;
    bool ok = !path.isEmpty() &&
              (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
               extension == QLatin1String("png"));
    if (ok) {
        QFile reader(path);
        ok = reader.open(QIODevice::ReadOnly);
        if (ok) bytes = reader.readAll();
        // readAll returns what it got even when reading breaks off, so the error state is checked
        // separately.
        ok = ok && reader.error() == QFileDevice::NoError;
    }
    if (ok) {
        // Decoding the whole image catches a damaged file or one with a misleading extension, and
        // provides the size for the caption. The original bytes are what is kept, not the decoded
        // image.
        QBuffer buffer(&bytes);
        QImageReader decoder(&buffer);
        const QImage image = decoder.read();
        ok = !image.isNull();
        size = image.size();
    }
    // A cover chosen earlier stays in place, since setCover() is not reached.
    if (!ok) return setError(translated("Choose a JPEG or PNG image."));
    setError({});
    setCover(std::move(bytes), file, size, false);
}

// Of several dropped files only the first is considered; if it is not a local file, the others are
// not tried.
void TagEditorSheetModel::dropCovers(const QList<QUrl>& files) {
    // Only a dropped file counts: a link from a web page or any other item is ignored.
    if (!files.isEmpty() && files.front().isValid() && files.front().isLocalFile())
        loadCover(files.front());
}

void TagEditorSheetModel::markCoverRemoved() {
    // Discards a newly chosen cover as well. Marking twice emits nothing the second time.
    if (!removeCover_) setCover(std::nullopt, {}, {}, true);
}

// Withdraws both a chosen cover and a pending removal, so the cover no longer counts as an edit.
void TagEditorSheetModel::keepCurrentCover() {
    setCover(std::nullopt, {}, {}, false);
}

// The one place that changes the cover state, so data, file, size and removal flag always change
// together. Callers pass either data or `remove`, not both. editChanged is emitted as well because
// canReview() depends on the cover.
void TagEditorSheetModel::setCover(std::optional<QByteArray> data, const QUrl& file, QSize size,
                                   bool remove) {
    coverData_ = std::move(data);
    coverFile_ = file;
    coverSize_ = size;
    removeCover_ = remove;
    emit coverChanged();
    emit editChanged();
}

}  // namespace quillet::app
