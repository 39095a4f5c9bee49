#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/Quillet/library/library_actions.hpp"
#include "app/Quillet/library/load_key.hpp"
#include "app/Quillet/library/track_rows_model.hpp"
#include "app/Quillet/shell/navigation.hpp"
#include "app/QuilletKit/link/latest_request.hpp"
#include "app/QuilletKit/types/schemas.hpp"

namespace quillet::app {

// The state behind the page of one playlist: the playlist with its tracks, playing them, and for
// a manual playlist renaming, deleting and removing rows (through the track table's menu).
//
// The page loads the playlist keyed by its id and the sum of the library and playlists counters:
// `refresh` (called when the page is shown and on each change of a counter) loads only when that
// key differs from the last one, and a new load supersedes one under way. What was loaded stays
// until the next result replaces it; a failed load empties the page, silently.
//
// Renaming and deleting are sent as typed and asked; whatever the server answers, the playlists
// counter goes up afterwards (after a deletion the sidebar selects the albums page first), even
// when the page is gone by then. The rows offer "Remove from Playlist" only for a manual
// playlist, for the playlist whose rows they show; once a removal was attempted the playlists
// counter goes up, which reloads the page. Main thread only; the server's completions arrive
// there.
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
    // The rows of the track table, in playlist order.
    Q_PROPERTY(quillet::app::TrackRowsModel* rows READ rows CONSTANT)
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
    TrackRowsModel* rows() { return &rows_; }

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

  signals:
    void playlistIdChanged();
    void changed();
    void renamingChanged();
    void nameChanged();
    void confirmDeleteChanged();

  private:
    struct PlaylistKey {
        std::int64_t id;
        qint64 version;
        bool operator==(const PlaylistKey&) const = default;
    };

    void show(std::optional<kit::schemas::PlaylistDetail> detail);

    LibraryActions& actions_;
    std::int64_t playlistId_;
    std::function<void(const SidebarItem&)> select_;
    std::optional<kit::schemas::PlaylistDetail> detail_;
    bool renaming_ = false;
    QString name_;
    bool confirmDelete_ = false;
    LoadedKey<PlaylistKey> loadedKey_;
    kit::LatestRequest loads_;
    TrackRowsModel rows_;
};

}  // namespace quillet::app
