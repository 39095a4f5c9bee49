#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/client_enums.hpp"

namespace quillet::app {

// A smart list's page: the server's most played, recently played or recently added tracks, in
// the server's order, in one request. `refresh` (the page shown, the library changed, another
// list chosen) reloads when the list or the library version differ from the last load; the rows
// shown stay until the answer replaces them, and a failed load empties them. An answer for a
// list or library version since replaced is dropped. Main thread only.
class SmartListPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    Q_PROPERTY(quillet::app::TrackRowsModel* rows READ rows CONSTANT)
    // The list's text: "most-played", "recently-played" or "recently-added".
    Q_PROPERTY(QString kind READ kindText WRITE setKindText NOTIFY kindChanged)
    Q_PROPERTY(QString title READ title NOTIFY kindChanged)

  public:
    SmartListPageModel(LibraryActions& actions, kit::SmartList kind, QObject* parent = nullptr);

    TrackRowsModel* rows() { return &rows_; }
    kit::SmartList kind() const { return kind_; }
    void setKind(kit::SmartList kind);
    QString kindText() const;
    void setKindText(const QString& text);
    // "Most Played", "Recently Played", "Recently Added", as they are in every language.
    QString title() const;

    Q_INVOKABLE void refresh();

  signals:
    void kindChanged();

  private:
    LibraryActions& actions_;
    kit::SmartList kind_;
    TrackRowsModel rows_;
    LoadedKey<std::pair<kit::SmartList, qint64>> key_;
    kit::LatestRequest loads_;
};

}  // namespace quillet::app
