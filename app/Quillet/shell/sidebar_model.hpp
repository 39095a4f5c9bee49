#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/shell/navigation.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

class AppModel;

// The state behind the main window's sidebar: the library pages, the smart lists and the user's
// playlists as the server lists them, the selected row, and the new-playlist prompt.
//
// Rows are numbered across the three sections: the five library pages first, then the three
// smart lists, then one row per playlist in the server's order. Each row model has the roles
// "row" (that number), "title", "icon" (the symbol's name), "glyph" (its character) and "badge"
// (a playlist's track count; empty for the other rows and for an empty playlist).
//
// `refresh` reloads the playlists when the playlists counter moved since the last load; the
// sidebar calls it when shown and whenever the counter changes. A newer load supersedes one still
// under way. While the app is not connected nothing is requested and the list stays as it is; a
// failed load empties it, silently.
//
// The main window follows `selection` (and may set it): it shows the page of the selected item.
// Main thread only; the server's completions arrive there.
class SidebarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window with the app model")

    Q_PROPERTY(quillet::ui::RowListModel* libraryRows READ libraryRows CONSTANT)
    Q_PROPERTY(quillet::ui::RowListModel* smartRows READ smartRows CONSTANT)
    Q_PROPERTY(quillet::ui::RowListModel* playlistRows READ playlistRows CONSTANT)
    // The number of the selected row; -1 when nothing is selected, or when the selected playlist
    // is not listed (yet).
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectedRowChanged)
    // The new-playlist prompt is open, and the name typed into it.
    Q_PROPERTY(bool creating READ creating WRITE setCreating NOTIFY creatingChanged)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)

  public:
    // `connected` tells whether the app is connected to its server at the moment of a load.
    SidebarModel(LibraryActions& actions, std::function<bool()> connected,
                 QObject* parent = nullptr);
    // With the app model's connection state.
    explicit SidebarModel(AppModel& app, QObject* parent = nullptr);

    ui::RowListModel* libraryRows() { return &libraryRows_; }
    ui::RowListModel* smartRows() { return &smartRows_; }
    ui::RowListModel* playlistRows() { return &playlistRows_; }

    const std::vector<kit::schemas::Playlist>& playlists() const { return playlists_; }
    // The item of row `row`; none outside the rows.
    std::optional<SidebarItem> itemAt(int row) const;

    const std::optional<SidebarItem>& selection() const { return selection_; }
    // Notifies only when the selection changes.
    void setSelection(std::optional<SidebarItem> item);
    int selectedRow() const;

    bool creating() const { return creating_; }
    void setCreating(bool creating);
    const QString& newName() const { return newName_; }
    void setNewName(const QString& name);

    // Selects the item of row `row` (a click on it); nothing outside the rows.
    Q_INVOKABLE void choose(int row);
    // Selects the row `by` rows below the selected one (above when negative), kept within the
    // rows: the arrow keys. Without a selected row it starts above the first.
    Q_INVOKABLE void step(int by);
    Q_INVOKABLE void refresh();
    // The prompt's "Create": closes it, empties the typed name and asks the server for an empty
    // playlist of that name, exactly as typed. Once the server made it, the playlists counter
    // goes up and the new playlist is selected; a failure changes nothing.
    Q_INVOKABLE void create();
    // The prompt's "Cancel": closes it and empties the typed name.
    Q_INVOKABLE void cancelCreate();

  signals:
    void selectionChanged();
    void selectedRowChanged();
    void creatingChanged();
    void newNameChanged();
    void playlistsChanged();

  private:
    void showPlaylists(std::vector<kit::schemas::Playlist> playlists);

    LibraryActions& actions_;
    std::function<bool()> connected_;
    std::vector<SidebarItem> fixedItems_;
    std::vector<kit::schemas::Playlist> playlists_;
    std::optional<SidebarItem> selection_;
    bool creating_ = false;
    QString newName_;
    // The playlists counter of the last load; none before the first.
    LoadedKey<qint64> loadedVersion_;
    kit::LatestRequest loads_;
    ui::RowListModel libraryRows_{{"row", "title", "icon", "glyph", "badge"}};
    ui::RowListModel smartRows_{{"row", "title", "icon", "glyph", "badge"}};
    ui::RowListModel playlistRows_{{"row", "title", "icon", "glyph", "badge"}};
};

}  // namespace quillet::app
