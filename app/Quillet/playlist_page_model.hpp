#pragma once

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/Quillet/library_actions.hpp"
#include "app/Quillet/navigation.hpp"
#include "app/Quillet/page_row_removal.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/schemas.hpp"
#include "app/QuilletUI/row_list_model.hpp"

namespace quillet::app {

// The state behind the page of one playlist: the playlist with its tracks, playing them, and for
// a manual playlist renaming, deleting and removing rows.
//
// The page loads the playlist keyed by its id and the sum of the library and playlists counters:
// `refresh` (called when the page is shown and on each change of a counter) loads only when that
// key differs from the last one, and a new load supersedes one under way. What was loaded stays
// until the next result replaces it; a failed load empties the page, silently.
//
// Renaming and deleting are sent as typed and asked; whatever the server answers, the playlists
// counter goes up afterwards (after a deletion the sidebar selects the albums page first), even
// when the page is gone by then. Row removals go through `PlaylistRowRemoval`: one at a time,
// checked against the rows shown. Main thread only; the server's completions arrive there.
class PlaylistPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main window for the selected playlist")

    Q_PROPERTY(qint64 playlistId READ playlistId WRITE setPlaylistId NOTIFY playlistIdChanged)
    // Whether a playlist is shown (the table and the toolbar).
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    // Only manual playlists are renamed, deleted and edited by row; not the favourites.
    Q_PROPERTY(bool manual READ manual NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    // "Play" is offered while loaded and enabled unless the playlist has no tracks.
    Q_PROPERTY(bool canPlay READ canPlay NOTIFY changed)
    Q_PROPERTY(QString deleteTitle READ deleteTitle NOTIFY changed)
    // The tracks shown, in playlist order. Roles "title", "artist", "album" (empty when none),
    // "time", "available" and "trackId".
    Q_PROPERTY(quillet::ui::RowListModel* rows READ rows CONSTANT)
    // The rename alert is open, and the name typed into it.
    Q_PROPERTY(bool renaming READ renaming WRITE setRenaming NOTIFY renamingChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // The delete confirmation is open.
    Q_PROPERTY(
        bool confirmDelete READ confirmDelete WRITE setConfirmDelete NOTIFY confirmDeleteChanged)

  public:
    // `select` sets the sidebar's selection; it may be called after the page has gone, so it
    // must not depend on the page.
    PlaylistPageModel(LibraryActions& actions, std::int64_t playlistId,
                      std::function<void(const SidebarItem&)> select, QObject* parent = nullptr);

    std::int64_t playlistId() const { return playlistId_; }
    void setPlaylistId(std::int64_t id);

    const std::optional<kit::schemas::PlaylistDetail>& detail() const { return detail_; }
    bool loaded() const { return detail_.has_value(); }
    bool manual() const;
    QString title() const;
    QString subtitle() const;
    bool canPlay() const;
    QString deleteTitle() const;
    ui::RowListModel* rows() { return &rows_; }

    bool renaming() const { return renaming_; }
    void setRenaming(bool renaming);
    const QString& name() const { return name_; }
    void setName(const QString& name);
    bool confirmDelete() const { return confirmDelete_; }
    void setConfirmDelete(bool open);

    Q_INVOKABLE void refresh();
    // "Play": the available tracks in order, from the first.
    Q_INVOKABLE void play();
    // "Rename…": the current name into the alert, and the alert open.
    Q_INVOKABLE void startRename();
    // The alert's "Rename": closes it and sends the typed name.
    Q_INVOKABLE void rename();
    // The confirmation's "Delete": closes it and deletes the playlist.
    Q_INVOKABLE void deletePlaylist();
    // "Remove from Playlist" for the rows at `positions` of the list shown; only for a loaded
    // manual playlist.
    Q_INVOKABLE void removeRows(const QList<int>& positions);

  signals:
    void playlistIdChanged();
    void changed();
    void renamingChanged();
    void nameChanged();
    void confirmDeleteChanged();

  private:
    struct LoadKey {
        std::int64_t id;
        qint64 version;
        bool operator==(const LoadKey&) const = default;
    };

    void show(std::optional<kit::schemas::PlaylistDetail> detail);

    LibraryActions& actions_;
    std::int64_t playlistId_;
    std::function<void(const SidebarItem&)> select_;
    std::optional<kit::schemas::PlaylistDetail> detail_;
    bool renaming_ = false;
    QString name_;
    bool confirmDelete_ = false;
    std::optional<LoadKey> loadedKey_;
    kit::LatestRequest loads_;
    PlaylistRowRemoval removal_;
    ui::RowListModel rows_{{"title", "artist", "album", "time", "available", "trackId"}};
};

}  // namespace quillet::app
