#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <optional>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The genres page: every genre in the server's order with its album and track counts; a row
// opens that genre's page. The focus does not apply. `refresh` (when shown and when the library
// version changed) reloads when the version differs from that of the last load; a failed load
// empties the list. A newer load supersedes the one under way. Main thread only.
class GenresPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    // Roles "genreId", "name" and "counts" ("3 albums · 41 tracks").
    Q_PROPERTY(quillet::ui::RowListModel* genres READ genres CONSTANT)

  public:
    explicit GenresPageModel(LibraryActions& actions, QObject* parent = nullptr);

    ui::RowListModel* genres() { return &genres_; }

    Q_INVOKABLE void refresh();

  private:
    LibraryActions& actions_;
    ui::RowListModel genres_{{"genreId", "name", "counts"}};
    LoadedKey<qint64> version_;
    kit::LatestRequest loads_;
};

}  // namespace quillet::app
