#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

#include "app/Quillet/editors/editor_targets.hpp"
#include "app/Quillet/editors/tag_edit_result_list.hpp"
#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"
#include "app/QuilletUI/web_page_link.hpp"

namespace quillet::app {

// The album information sheet: the album matched on MusicBrainz (by the tracks' sound through
// AcoustID, and by name), one release chosen with the fields to fill and the cover option, a dry
// run reviewed, then the write. Phases: "searching", "choosing", "previewing", "reviewing",
// "writing", "done", "failed".
class AlbumInfoSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY phaseChanged)
    Q_PROPERTY(quillet::ui::RowListModel* candidates READ candidates CONSTANT)
    Q_PROPERTY(QStringList notes READ notes NOTIFY phaseChanged)
    // Whether the choice panel shows "Not found on MusicBrainz": no candidate, and no note that
    // MusicBrainz could not be asked (that note is then the one message).
    Q_PROPERTY(bool showsNotFound READ showsNotFound NOTIFY phaseChanged)
    Q_PROPERTY(QString recognizedLine READ recognizedLine NOTIFY phaseChanged)
    Q_PROPERTY(QString selected READ selected WRITE setSelected NOTIFY optionsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY optionsChanged)
    Q_PROPERTY(bool onlyMissing READ onlyMissing WRITE setOnlyMissing NOTIFY optionsChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY optionsChanged)
    Q_PROPERTY(QString coverLabel READ coverLabel CONSTANT)
    Q_PROPERTY(QVariantList fieldNames READ fieldNames CONSTANT)
    Q_PROPERTY(bool canReview READ canReview NOTIFY optionsChanged)
    Q_PROPERTY(bool canWrite READ canWrite NOTIFY phaseChanged)
    Q_PROPERTY(bool showsMusicBrainzLink READ showsMusicBrainzLink NOTIFY optionsChanged)
    Q_PROPERTY(quillet::app::ResultListModel* results READ results CONSTANT)

  public:
    AlbumInfoSheetModel(LibraryActions& actions, AlbumInfoTarget target,
                        ui::WebPageOpener opener = ui::desktopWebPageOpener(),
                        QObject* parent = nullptr);

    QString title() const { return target_.title; }
    QString phase() const;
    QString failure() const { return failure_; }
    ui::RowListModel* candidates() { return &candidates_; }
    QStringList notes() const;
    bool showsNotFound() const;
    QString recognizedLine() const;
    QString selected() const { return selected_.value_or(QString()); }
    void setSelected(const QString& id);
    int selectedIndex() const;
    bool onlyMissing() const { return onlyMissing_; }
    void setOnlyMissing(bool onlyMissing);
    bool cover() const { return cover_; }
    void setCover(bool cover);
    QString coverLabel() const;
    // The (key, label) pairs of the fields to fill, as maps with "key" and "label".
    QVariantList fieldNames() const;
    Q_INVOKABLE bool fieldChecked(const QString& key) const { return fields_.contains(key); }
    Q_INVOKABLE void setFieldChecked(const QString& key, bool checked);
    bool canReview() const;
    bool canWrite() const;
    bool showsMusicBrainzLink() const { return selectedPage().has_value(); }
    ResultListModel* results() { return &results_; }

    // When the sheet comes on screen: the cover option from the album's artwork, then the match.
    Q_INVOKABLE void start();
    Q_INVOKABLE void preview();
    Q_INVOKABLE void write();
    Q_INVOKABLE void back();
    Q_INVOKABLE void openMusicBrainz();
    // Closes the sheet: the app model forgets the target.
    Q_INVOKABLE void close();

  signals:
    void phaseChanged();
    void optionsChanged();

  private:
    enum class Phase { searching, choosing, previewing, reviewing, writing, done, failed };

    void search();
    void run(bool dryRun, Phase working);
    void setPhase(Phase phase);
    void fail(const kit::LinkError& error);
    std::optional<QUrl> selectedPage() const;

    LibraryActions& actions_;
    const AlbumInfoTarget target_;
    ui::WebPageOpener opener_;
    Phase phase_ = Phase::searching;
    QString failure_;
    std::optional<kit::schemas::AlbumMatchResult> match_;
    std::optional<QString> selected_;
    bool onlyMissing_ = false;
    bool cover_ = false;
    QSet<QString> fields_;
    std::optional<kit::schemas::TagEditResult> result_;
    ui::RowListModel candidates_;
    ResultListModel results_;
    kit::LatestRequest requests_;
};

}  // namespace quillet::app
