#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The artists page: every artist of the library in the server's order, as round portraits with
// name and count. The focus does not apply. `refresh` (when shown and when the library version
// changed) loads the whole list, in pages of 1000, when the version differs from that of the
// last load; the list replaces the grid only once complete, and a failed page ends the load with
// the artists gathered before it. A newer load supersedes the one under way. Main thread only.
class ArtistsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    // Roles "artistId", "name", "artworkUrl" (300 px, empty without artwork) and "count" ("3
    // albums", or "12 tracks" for an artist without albums).
    Q_PROPERTY(quillet::ui::RowListModel* artists READ artists CONSTANT)
    // "42 artists".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

  public:
    static constexpr std::int64_t pageSize = 1000;

    explicit ArtistsPageModel(LibraryActions& actions, QObject* parent = nullptr);

    ui::RowListModel* artists() { return &artists_; }
    QString subtitle() const;

    Q_INVOKABLE void refresh();

  signals:
    void changed();

  private:
    LibraryActions& actions_;
    ui::RowListModel artists_{{"artistId", "name", "artworkUrl", "count"}};
    LoadedKey<qint64> version_;
    kit::LatestRequest loads_;
};

}  // namespace quillet::app
