#pragma once

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/Quillet/editors/tag_edit_result_list.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletKit/types/tag_edit_fields.hpp"

namespace quillet::app {

// The names of the editor's ten fields, in form order; they also name the mixed fields.
inline constexpr std::array<const char*, 10> tagEditorFieldNames{
    "title",  "artists", "album",  "albumArtist", "trackNo",
    "discNo", "year",    "genres", "label",       "composers"};

// The text of a list field as a list: split at ";", blanks (not line breaks) trimmed off each
// piece, empty pieces dropped.
std::vector<std::string> tagEditList(const QString& text);
// The text of a number field as the number to send: blanks (not line breaks) trimmed, then a
// decimal whole number with an optional sign; 0 (which clears the tag) for anything else.
std::int64_t tagEditNumber(const QString& text);

// The tag editor sheet: the tags the tracks share, edited as text, sent as a dry run whose
// outcome the user reviews before the edit is written. Only the fields that differ from the
// loaded text are sent. The first row of its form is the cover row: a new front cover from a
// JPEG or PNG file, or the removal of the front cover.
class TagEditorSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool readOnlyWarning READ readOnlyWarning NOTIFY readOnlyWarningChanged)
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY valuesChanged)
    Q_PROPERTY(bool canReview READ canReview NOTIFY editChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY phaseChanged)
    Q_PROPERTY(quillet::app::ResultListModel* results READ results CONSTANT)
    // The cover row.
    Q_PROPERTY(QUrl currentCoverUrl READ currentCoverUrl CONSTANT)
    Q_PROPERTY(QUrl newCoverUrl READ newCoverUrl NOTIFY coverChanged)
    Q_PROPERTY(bool hasNewCover READ hasNewCover NOTIFY coverChanged)
    Q_PROPERTY(bool removeCover READ removeCover NOTIFY coverChanged)
    Q_PROPERTY(QString coverCaption READ coverCaption NOTIFY coverChanged)
    Q_PROPERTY(
        bool droppingCover READ droppingCover WRITE setDroppingCover NOTIFY droppingCoverChanged)

  public:
    TagEditorSheetModel(LibraryActions& actions, std::vector<kit::schemas::Track> tracks,
                        QObject* parent = nullptr);

    // The server's info as the app model has it now (none until known); the header warns when
    // no source of a known library is writable.
    void setServerInfo(const std::optional<kit::schemas::ServerInfo>& info);

    QString title() const;
    QString subtitle() const;
    bool readOnlyWarning() const { return readOnlyWarning_; }
    QString phase() const;
    QString error() const { return error_; }
    bool loaded() const { return loaded_; }
    bool canReview() const;
    bool canWrite() const;
    ResultListModel* results() { return &results_; }

    // The form's rows, by field name.
    Q_INVOKABLE QString value(const QString& field) const;
    Q_INVOKABLE void setValue(const QString& field, const QString& text);
    Q_INVOKABLE bool editable(const QString& field) const;
    Q_INVOKABLE bool mixed(const QString& field) const;
    // "Multiple values" for a mixed field, else the row's hint, else nothing.
    Q_INVOKABLE QString placeholder(const QString& field) const;

    // The changed fields only.
    kit::TagEditFields edit() const;

    // Fills the form from the tracks (and the album's label); once, when the sheet is shown.
    Q_INVOKABLE void load();
    Q_INVOKABLE void review() { run(true); }
    Q_INVOKABLE void write() { run(false); }
    Q_INVOKABLE void back();
    // Closes the sheet: the app model forgets the target.
    Q_INVOKABLE void close();

    QUrl currentCoverUrl() const;
    QUrl newCoverUrl() const { return coverFile_; }
    bool hasNewCover() const { return coverData_.has_value(); }
    bool removeCover() const { return removeCover_; }
    QString coverCaption() const;
    bool droppingCover() const { return droppingCover_; }
    void setDroppingCover(bool dropping);
    // Takes a JPEG or PNG file as the new cover, or says "Choose a JPEG or PNG image.".
    Q_INVOKABLE void loadCover(const QUrl& file);
    // The first of the dropped files, as `loadCover`; nothing without one.
    Q_INVOKABLE void dropCovers(const QList<QUrl>& files);
    Q_INVOKABLE void markCoverRemoved();
    Q_INVOKABLE void keepCurrentCover();

    const std::optional<QByteArray>& coverData() const { return coverData_; }

  signals:
    void readOnlyWarningChanged();
    void phaseChanged();
    void errorChanged();
    void valuesChanged();
    void editChanged();
    void coverChanged();
    void droppingCoverChanged();
    void closed();

  private:
    enum class Phase { editing, working, reviewing, done };
    using Values = std::array<QString, 10>;

    void run(bool dryRun);
    void setPhase(Phase phase);
    void setError(const QString& error);
    // The three cover states: a new cover (data, its file and size), the removal, or neither.
    void setCover(std::optional<QByteArray> data, const QUrl& file, QSize size, bool remove);
    bool single() const { return tracks_.size() == 1; }

    LibraryActions& actions_;
    const std::vector<kit::schemas::Track> tracks_;
    Values values_;
    Values initial_;
    QStringList mixed_;
    bool loaded_ = false;
    bool loading_ = false;
    Phase phase_ = Phase::editing;
    std::optional<kit::schemas::TagEditResult> result_;
    QString error_;
    bool readOnlyWarning_ = false;
    ResultListModel results_;
    std::optional<QByteArray> coverData_;
    QUrl coverFile_;
    QSize coverSize_;
    bool removeCover_ = false;
    bool droppingCover_ = false;
    kit::LatestRequest albumLoad_;
    kit::LatestRequest runs_;
};

}  // namespace quillet::app
