#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/Quillet/library/library_actions.hpp"
#include "app/QuilletKit/link/quillet_server.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The label of a tag field name in the result list ("albumArtist" is "Album Artist"); a name
// it does not know is shown as it is.
QString tagFieldLabel(const QString& field);

// The line above the per-track results: how many tracks will be (or were) written, cannot be
// written and stay unchanged, then what happens to the files.
QString tagEditSummary(const kit::schemas::TagEditResult& result, bool written);

// The outcome of one tag edit, track by track: a dry run under review (`written` false) or the
// report after the write. Each row is one track: "trackId", "title", "symbol" (the status
// symbol's name, empty for none), "message" (empty for none), "changes" (a list of maps with
// "label", "old", "new"; an absent value reads "—") and "unchanged". It only shows.
class ResultListModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor sheets")
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool written READ written NOTIFY changed)
    Q_PROPERTY(quillet::ui::RowListModel* tracks READ tracks CONSTANT)

  public:
    explicit ResultListModel(QObject* parent = nullptr);

    void show(const kit::schemas::TagEditResult& result, bool written);

    QString summary() const { return summary_; }
    bool written() const { return written_; }
    ui::RowListModel* tracks() { return &tracks_; }

  signals:
    void changed();

  private:
    ui::RowListModel tracks_;
    QString summary_;
    bool written_ = false;
};

// Whether the dry run has at least one track that would be written: changed, with no message.
bool writesSomething(const kit::schemas::TagEditResult& result);

// The completion of a sheet's tag edit request: hands the reply to `apply` (which a sheet makes
// drop replies once it is gone), then, after a successful write, refreshes the library, also when
// the sheet is gone: a write is never withdrawn. `actions` must outlive the request.
kit::Completion<kit::schemas::TagEditResult> refreshingAfterWrite(
    kit::Completion<kit::schemas::TagEditResult> apply, LibraryActions& actions, bool dryRun);

}  // namespace quillet::app
